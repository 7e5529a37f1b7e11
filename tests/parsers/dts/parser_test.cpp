// The DTS parsers over bit-built streams: every whole frame becomes one sample, byte for byte,
// however the bytes are pushed; junk and damage cost at most the damaged frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "parsers/dts/parser.h"
#include "tests/parsers/fakes.h"
#include "tests/parsers/framed_audio_run.h"
#include "tests/spl/dts/builders.h"

namespace {

using Bytes = std::vector<uint8_t>;
using dts_test::Concat;

// The framed-audio run over pieces that cycle through the sizes (all at once when empty),
// keeping the largest input the parser held; Finish gives the samples.
template <class Parser>
struct DtsRun : framedtest::Run<Parser> {
  using Base = framedtest::Run<Parser>;
  void Push(const Bytes& bytes, const std::vector<uint32_t>& pieces = {}) {
    for (size_t at = 0, k = 0; at < bytes.size(); ++k) {
      const size_t piece = pieces.empty() ? bytes.size() : pieces[k % pieces.size()];
      const size_t n = std::min(piece, bytes.size() - at);
      Base::Push(Bytes(bytes.begin() + at, bytes.begin() + at + n));
      maxHeld = std::max<size_t>(maxHeld, this->parser->BufferedBytes());
      at += n;
    }
  }
  std::vector<Bytes> Finish() {
    Base::Finish();
    EXPECT_EQ(this->status, 0);
    EXPECT_EQ(this->parser->BufferedBytes(), 0u);
    return this->Samples();
  }
  size_t maxHeld = 0;
};

// Core frames of 192 bytes, each with its own payload byte.
std::vector<Bytes> CoreFrames(int count, uint32_t fsize = 191) {
  std::vector<Bytes> frames;
  for (int i = 0; i < count; ++i) {
    dts_test::CoreFields fields;
    fields.fsize = fsize;
    frames.push_back(dts_test::CoreFrame(fields, static_cast<uint8_t>(0x21 + i)));
  }
  return frames;
}

Bytes Joined(const std::vector<Bytes>& frames) {
  Bytes all;
  for (const Bytes& f : frames) all.insert(all.end(), f.begin(), f.end());
  return all;
}

// A DTS-HD frame: a core frame followed by one extension substream.
std::vector<Bytes> HdFrames(int count) {
  std::vector<Bytes> frames;
  dts_test::SubstreamFields fields;
  fields.payloadBytes = 40;
  fields.durationCode = 0;
  for (const Bytes& core : CoreFrames(count)) frames.push_back(Concat({core, dts_test::Substream(fields)}));
  return frames;
}

std::vector<Bytes> Without(std::vector<Bytes> frames, size_t index) {
  frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(index));
  return frames;
}

struct DamageCase {
  const char* what;
  Bytes (*build)(const std::vector<Bytes>& frames);
  std::vector<Bytes> (*expected)(const std::vector<Bytes>& frames);
};

const DamageCase kDamage[] = {
    {"clean", [](const std::vector<Bytes>& f) { return Joined(f); }, [](const std::vector<Bytes>& f) { return f; }},
    {"1 junk byte first", [](const std::vector<Bytes>& f) { return Concat({Bytes(1, 0x7F), Joined(f)}); },
     [](const std::vector<Bytes>& f) { return f; }},
    {"7 junk bytes first", [](const std::vector<Bytes>& f) { return Concat({Bytes(7, 0xFE), Joined(f)}); },
     [](const std::vector<Bytes>& f) { return f; }},
    {"a damaged sync",
     [](const std::vector<Bytes>& f) {
       std::vector<Bytes> d = f;
       d[2][1] ^= 0x10;
       return Joined(d);
     },
     [](const std::vector<Bytes>& f) { return Without(f, 2); }},
    {"a damaged FSIZE",
     [](const std::vector<Bytes>& f) {
       std::vector<Bytes> d = f;
       d[3][5] &= 0xFC;  // FSIZE below its smallest value
       d[3][6] = 0;
       return Joined(d);
     },
     [](const std::vector<Bytes>& f) { return Without(f, 3); }},
    {"a false core sync in a payload",
     [](const std::vector<Bytes>& f) {
       std::vector<Bytes> d = f;
       const Bytes header(d[0].begin(), d[0].begin() + 20);
       std::copy(header.begin(), header.end(), d[1].begin() + 60);
       return Joined(d);
     },
     [](const std::vector<Bytes>& f) {
       std::vector<Bytes> d = f;
       const Bytes header(d[0].begin(), d[0].begin() + 20);
       std::copy(header.begin(), header.end(), d[1].begin() + 60);
       return d;
     }},
    {"a truncated last frame",
     [](const std::vector<Bytes>& f) {
       Bytes all = Joined(f);
       all.resize(all.size() - 10);
       return all;
     },
     [](const std::vector<Bytes>& f) {
       std::vector<Bytes> d = f;
       d.back().resize(d.back().size() - 10);
       return d;
     }},
    {"junk between two frames",
     [](const std::vector<Bytes>& f) { return Concat({f[0], f[1], Bytes(13, 0x55), f[2], f[3], f[4], f[5]}); },
     [](const std::vector<Bytes>& f) { return f; }},
};

const std::vector<std::vector<uint32_t>> kPieces = {{}, {1}, {3}, {7}, {188}, {4096}, {65536}, {5, 300, 1}};

// The sample sizes, to say what differs without printing every byte.
std::string Sizes(const std::vector<Bytes>& samples) {
  std::string text;
  for (const Bytes& s : samples) text += std::to_string(s.size()) + " ";
  return text;
}

// wholeOfCutFrame: what the truncated last frame keeps (0: the bytes that are there).
template <class Parser>
void CheckDamageTable(const std::vector<Bytes>& frames, size_t wholeOfCutFrame) {
  for (const DamageCase& c : kDamage) {
    SCOPED_TRACE(c.what);
    std::vector<Bytes> expected = c.expected(frames);
    if (wholeOfCutFrame != 0 && std::string(c.what) == "a truncated last frame") expected.back().resize(wholeOfCutFrame);
    const Bytes input = c.build(frames);
    for (const std::vector<uint32_t>& pieces : kPieces) {
      SCOPED_TRACE(pieces.empty() ? 0 : pieces[0]);
      DtsRun<Parser> run;
      run.Push(input, pieces);
      const std::vector<Bytes> samples = run.Finish();
      EXPECT_TRUE(samples == expected) << Sizes(samples) << "instead of " << Sizes(expected);
      const size_t piece = pieces.empty() ? input.size() : *std::max_element(pieces.begin(), pieces.end());
      EXPECT_LE(run.maxHeld, 2 * frames[0].size() + piece) << "held input stays below two frames and a push";
    }
  }
}

TEST(DtsParser, EveryWholeFrameIsOneSample) {
  CheckDamageTable<CMP4StreamParserDTS>(CoreFrames(6), 0);
}

TEST(DtsHdParser, EveryWholeFrameIsOneSample) {
  // The cut last frame keeps its whole core.
  CheckDamageTable<CMP4StreamParserDTSHD>(HdFrames(6), CoreFrames(1)[0].size());
}

TEST(DtsParsers, SamplesAreTimedByTheirFrames) {
  DtsRun<CMP4StreamParserDTS> core;
  core.Push(Joined(CoreFrames(4, 511)));
  ASSERT_EQ(core.Finish().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const CMP4BufferedSampleEx& sample = core.Sample(i);
    EXPECT_NEAR(static_cast<double>(sample.parserTime), i * 512 * 1e7 / 48000, 1.0) << i;
  }
  // Substreams alone, timed by their reference clock; a substream without static fields
  // takes the timing of the one before it, and those before any such header are passed over.
  dts_test::SubstreamFields timed;
  timed.clockCode = 1;      // 44100 Hz
  timed.durationCode = 1;   // 1024 samples
  timed.payloadBytes = 30;
  dts_test::SubstreamFields bare = timed;
  bare.staticFields = false;
  DtsRun<CMP4StreamParserDTSHD> hd;
  hd.Push(Concat({dts_test::Substream(bare), dts_test::Substream(timed), dts_test::Substream(bare),
                  dts_test::Substream(timed)}));
  const std::vector<Bytes> samples = hd.Finish();
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_TRUE(samples[1] == dts_test::Substream(bare));
  const CMP4BufferedSampleEx& last = hd.Sample(2);
  EXPECT_NEAR(static_cast<double>(last.parserTime), 2 * 1024 * 1e7 / 44100, 1.0) << "two frames of 1024 samples";
}

}  // namespace
