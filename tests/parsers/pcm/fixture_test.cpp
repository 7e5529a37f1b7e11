// The PCM parsers over the committed WAVE and raw fixtures: every way of pushing them gives
// the same samples, and damaged copies end cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "boxes/core/base_atom.h"
#include "parsers/framework/media_time.h"
#include "parsers/pcm/parser_qv_lpcm.h"
#include "parsers/pcm/parser_wave.h"
#include "spl/pcm/wave_header.h"
#include "tests/parsers/fakes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, which the tests catch before they use it.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Fixture {
  const char* name;
  const char* codec;  // raw fixtures are described; WAVE files describe themselves
  // Zero marks a WAVE fixture, for which the parser gets no description.
  uint32_t bits;
  // Channels times bytes per sample: six channels of 16 bits make 12.
  uint32_t frameBytes;
};

const Fixture kFixtures[] = {
    {"entries_pcm_48k_s16.wav", "sowt", 0, 4},     {"entries_pcm_96k_s24.wav", "sowt", 0, 6},
    {"pcm_44100_mono.wav", "sowt", 0, 2},          {"pcm_48000_5_1.wav", "sowt", 0, 12},
    {"pcm_48000_stereo.s16le", "sowt", 16, 4},     {"pcm_48000_stereo.s16be", "twos", 16, 4},
    {"pcm_48000_stereo.s24be", "lpcm", 24, 6},
};

struct Outcome {
  std::vector<Bytes> samples;
  int32_t status = 0;
};

// Makes a new parser and owner for each call, so nothing carries over between runs. The piece size
// must be at least 1, or the push loop would not advance.
Outcome RunParser(const Fixture& f, const Bytes& stream, uint32_t piece, bool pcmFrameMode) {
  parsers_test::FakeOwner owner;
  owner.pcmFrameMode = pcmFrameMode ? 1 : 0;
  mp4_stream_info description{};
  description.codec = mp4box::CMP4BaseAtom::TextToType(f.codec);
  description.rate = 48000;
  description.channels = 2;
  description.sample_size = f.bits;
  // A null description leaves the parser to take the format from the WAVE header. The rate and
  // channels set above therefore matter only for the raw fixtures.
  const mp4_stream_info* given = f.bits != 0 ? &description : nullptr;
  std::unique_ptr<CMP4StreamParserAudio> parser;
  if (std::string(f.codec) == "lpcm") {
    parser = std::make_unique<CMP4StreamParserQV_LPCM>(&owner, given);
  } else {
    auto wave = std::make_unique<CMP4StreamParserWave>(&owner, given);
    // "twos" stands for big-endian samples and "sowt" for little-endian ones.
    wave->SetByteOrder(std::string(f.codec) == "twos");
    parser = std::move(wave);
  }
  Outcome outcome;
  for (size_t at = 0; at < stream.size(); at += piece) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece, stream.size() - at));
    // Keeps the lowest result: after 0, -120, 0 the status is still -120, and positive results
    // leave it at 0. Pushing goes on after a failure.
    outcome.status = std::min(outcome.status, parser->PushData(stream.data() + at, n, kMissingTime, kMissingTime, 333667));
  }
  outcome.status = std::min(outcome.status, parser->EndOfStream());
  for (const auto& s : owner.samples) outcome.samples.push_back(parsers_test::SampleBytes(*s));
  return outcome;
}

class PcmParserFixtures : public ::testing::TestWithParam<Fixture> {};

TEST_P(PcmParserFixtures, PushSizesDoNotChangeTheSamples) {
  const Fixture& f = GetParam();
  const Bytes stream = ReadFixture(f.name);
  ASSERT_FALSE(stream.empty());
  for (bool pcmFrameMode : {false, true}) {
    const Outcome whole = RunParser(f, stream, static_cast<uint32_t>(stream.size()), pcmFrameMode);
    ASSERT_EQ(whole.status, 0);
    size_t total = 0;
    for (const Bytes& s : whole.samples) total += s.size();
    SPL_Wave::WaveHdr header;
    const bool wave = header.Parse(stream.data(), static_cast<uint32_t>(stream.size()));
    // For a WAVE file only the data chunk may come out, without the header or any other chunk. Raw
    // fixtures do not parse as WAVE, so all their bytes count.
    EXPECT_EQ(total, wave ? header.dataSize : stream.size()) << f.name;
    for (uint32_t piece : {1u, 3u, 7u, 188u, 4096u, 65536u}) {
      const Outcome pieces = RunParser(f, stream, piece, pcmFrameMode);
      EXPECT_EQ(pieces.status, 0);
      EXPECT_TRUE(pieces.samples == whole.samples) << f.name << " in pieces of " << piece;
    }
  }
}

// Bit flips, truncation and inserted junk with a fixed seed: every run ends and hands over
// samples of whole sample frames only (of the header it read, when it read one).
TEST_P(PcmParserFixtures, DamagedCopiesEndCleanly) {
  const Fixture& f = GetParam();
  const Bytes stream = ReadFixture(f.name);
  ASSERT_FALSE(stream.empty());
  // Fixed for a given fixture, so a failing round can be repeated, while fixtures of different
  // sizes get different damage.
  std::mt19937 random(0x9C30 + static_cast<uint32_t>(stream.size()));
  for (int round = 0; round < 30; ++round) {
    Bytes damaged = stream;
    // The header is hit as often as the samples.
    for (int flips = 1 + random() % 20; flips > 0; --flips) {
      // Odd rounds flip bits within the first 80 bytes only, where a WAVE header lies; even rounds
      // flip them anywhere.
      const size_t at = round % 2 ? random() % std::min<size_t>(damaged.size(), 80) : random() % damaged.size();
      damaged[at] ^= 1u << (random() % 8);
    }
    // Can cut the copy down to nothing. The steps also combine: round 9 is both cut here and given
    // junk below.
    if (round % 3 == 0) damaged.resize(random() % damaged.size());
    if (round % 4 == 1) {
      Bytes junk(1 + random() % 600);
      for (uint8_t& b : junk) b = static_cast<uint8_t>(random());
      // The added 1 lets junk land after the last byte and avoids a division by zero when the cut
      // left no bytes.
      damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(random() % (damaged.size() + 1)), junk.begin(),
                     junk.end());
    }
    const Outcome outcome = RunParser(f, damaged, 1 + random() % 5000, round % 5 == 0);
    // Damage may make the parser fail, but only with this one status.
    if (outcome.status < 0) {
      EXPECT_EQ(outcome.status, -120) << f.name << " round " << round;
    }
    SPL_Wave::WaveHdr header;
    // The flips may have changed the channels or sample size, so the frame size comes from the
    // damaged header. If that no longer parses, the fixture's own size applies.
    const bool wave = f.bits == 0 && header.Parse(damaged.data(), static_cast<uint32_t>(damaged.size()));
    const uint32_t frameBytes = wave ? header.BytesPerFrame() : f.frameBytes;
    for (const Bytes& s : outcome.samples) {
      // An empty sample would pass the next check, as 0 is a multiple of everything, so it is
      // ruled out first.
      ASSERT_FALSE(s.empty()) << f.name << " round " << round;
      ASSERT_EQ(s.size() % frameBytes, 0u) << f.name << " round " << round;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, PcmParserFixtures, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& info) {
                           std::string id;
                           // The extension stays in the name because "pcm_48000_stereo.s16le" and
                           // "pcm_48000_stereo.s16be" differ only there, and test names must be
                           // unique.
                           for (const char* p = info.param.name; *p; ++p) id += std::isalnum(*p) ? *p : '_';
                           return id;
                         });

}  // namespace
