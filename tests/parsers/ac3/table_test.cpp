// The AC-3 parser over hand-built streams: every undamaged sample comes out whole and in
// order, nothing is invented, whatever the push sizes; byte-swapped streams come out in
// order, and E-AC-3 substream frames join the sample of their substream 0 frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "parsers/ac3/parser.h"
#include "tests/parsers/framed_audio_run.h"
#include "tests/spl/ac3/frame_builder.h"

namespace {

using ac3test::Ac3Fields;
using ac3test::Eac3Fields;
using framedtest::Bytes;
using framedtest::Stream;

// AC-3 at 44.1 kHz: frames of 1392 and 1394 bytes (frame size codes 20 and 21).
std::vector<Bytes> Ac3Frames(int count) {
  // Frame i gets code 20 when i is even and 21 when it is odd, so neighbours differ in length and
  // a parser stepping by one fixed size would drift. The second argument, i * 13, gives each frame
  // of the short runs here its own value, so swapped or repeated frames compare unequal.
  std::vector<Bytes> frames;
  for (int i = 0; i < count; ++i) {
    Ac3Fields f;
    f.fscod = 1;
    f.frmsizecod = 20 + i % 2;
    frames.push_back(ac3test::Ac3Frame(f, static_cast<uint8_t>(i * 13)));
  }
  return frames;
}

// Builds ten frames and changes frame k, so k must be below 10. mayLose holds the indices of the
// samples whose absence the run tolerates.
Stream Damaged(int k, const std::function<void(Bytes&)>& change, std::set<size_t> mayLose) {
  std::vector<Bytes> frames = Ac3Frames(10);
  // The expected samples are taken before the change and the bytes after it. Reversed, the damaged
  // frame itself would become the expected output.
  Stream s = framedtest::Clean(frames);
  change(frames[k]);
  s.bytes = framedtest::Clean(frames).bytes;
  s.mayLose = std::move(mayLose);
  return s;
}

Stream Swapped(Stream s) {
  // Only the input is swapped; expected keeps the normal byte order, so the parser has to deliver
  // its samples swapped back.
  s.bytes = ac3test::Swapped(s.bytes);
  return s;
}

// E-AC-3 5.1 as an independent stereo frame and a dependent frame after it.
std::vector<Bytes> Eac3Samples(int count) {
  std::vector<Bytes> samples;
  for (int i = 0; i < count; ++i) {
    Eac3Fields independent;
    // An E-AC-3 frame has (frmsiz + 1) * 2 bytes, so the independent frame grows from 512 bytes by
    // 2 per sample, while the dependent one stays at 256. Sample 0 is 768 bytes long, sample 7 is
    // 782.
    independent.frmsiz = 255 + i;
    Eac3Fields dependent;
    dependent.strmtyp = 1;
    dependent.frmsiz = 127;
    dependent.chanmap = 0x0600;
    Bytes sample = ac3test::Eac3Frame(independent, static_cast<uint8_t>(i));
    // The offset of 100 keeps this value apart from the one of the independent frame in the same
    // sample.
    const Bytes second = ac3test::Eac3Frame(dependent, static_cast<uint8_t>(i + 100));
    // Both frames form one expected sample, so a parser that emitted the dependent frame by itself
    // would fail on count and on bytes.
    sample.insert(sample.end(), second.begin(), second.end());
    samples.push_back(sample);
  }
  return samples;
}

// One row of the table. build is called inside the test body, so the stream is made when the case
// runs and not when the table is listed.
struct Case {
  const char* name;
  std::function<Stream()> build;
};

std::vector<Case> Cases() {
  return {
      {"clean", [] { return framedtest::Clean(Ac3Frames(10)); }},
      {"one junk byte", [] {
         Stream s = framedtest::Clean(Ac3Frames(10));
         // A single byte moves every frame to an odd offset, so the search for the sync cannot go
         // by byte pairs.
         s.bytes.insert(s.bytes.begin(), 0x00);
         return s;
       }},
      {"seven junk bytes", [] {
         Stream s = framedtest::Clean(Ac3Frames(10));
         // The junk begins with 0B 77, the AC-3 sync word, so a match on the sync alone is not
         // enough to start a frame here. The first real frame begins seven bytes later and must
         // still come out.
         s.bytes.insert(s.bytes.begin(), {0x0B, 0x77, 0x00, 0x00, 0x7F, 0x40, 0x00});
         return s;
       }},
      // Without its sync the frame cannot be told from junk inside the one before it.
      {"damaged sync", [] { return Damaged(4, [](Bytes& f) { f[1] = 0x78; }, {3, 4}); }},
      {"damaged header field", [] { return Damaged(5, [](Bytes& f) { f[4] = 0xFF; }, {5}); }},
      {"truncated last frame", [] {
         Stream s = framedtest::Clean(Ac3Frames(6));
         s.bytes.resize(s.bytes.size() - 500);
         // The cut frame is expected with the bytes that are left: frame 5 has 1394 bytes, so its
         // sample has 894. Both resizes must use the same number.
         s.expected.back().resize(s.expected.back().size() - 500);
         return s;
       }},
      {"swapped", [] {
         Stream s = Swapped(framedtest::Clean(Ac3Frames(10)));
         return s;
       }},
      {"swapped after junk", [] {
         Stream s = framedtest::Clean(Ac3Frames(10));
         // The junk is two bytes long, which keeps the frames on even offsets. Swapping works on
         // byte pairs, so an odd count would pair the last junk byte with the first sync byte.
         s.bytes.insert(s.bytes.begin(), {0x12, 0x34});
         return Swapped(s);
       }},
      {"E-AC-3 with dependent frames", [] { return framedtest::Clean(Eac3Samples(8)); }},
      {"E-AC-3 swapped", [] { return Swapped(framedtest::Clean(Eac3Samples(8))); }},
  };
}

class Ac3ParserTable : public ::testing::TestWithParam<Case> {};

TEST_P(Ac3ParserTable, UndamagedSamplesComeOutWhole) {
  framedtest::ExpectInEveryPieceSize<CMP4StreamParserAC3>(GetParam().build(), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Streams, Ac3ParserTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           // Test names may hold only letters, digits and underscores, so "E-AC-3
                           // swapped" becomes E_AC_3_swapped. Two cases must not turn into the
                           // same name. The cast is needed because isalnum is undefined for
                           // negative char values.
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(Ac3Parser, ASampleEndingAtThePushEndWaits) {
  // The count is tied to kBatchFrames, so the push stays two samples longer than that constant if
  // it changes.
  framedtest::ExpectLastFrameOfAPushWaits<CMP4StreamParserAC3>(Eac3Samples(CMP4StreamParserAudio::kBatchFrames + 2));
}

TEST(Ac3Parser, SamplesLastTheirBlocks) {
  framedtest::Run<CMP4StreamParserAC3> run;
  run.Push(framedtest::Clean(Eac3Samples(30)).bytes);
  run.Finish();
  ASSERT_EQ(run.owner.samples.size(), 30u);
  // Six blocks of 256 samples at 48 kHz, dependent frame included.
  EXPECT_EQ(run.Sample(0).parserDuration, 320000);
  // Times are in units of 100 ns: 1536 / 48000 s is 32 ms, or 320000. Counting the dependent frame
  // as extra time would double the start of sample 29.
  EXPECT_EQ(run.Sample(29).parserTime, 29 * 320000);
  Eac3Fields oneBlock;
  // Code 0 means one block per frame, which is 256 / 48000 s or 53333.3 units; the start of the
  // second sample is expected rounded down to 53333.
  oneBlock.numblkscod = 0;
  oneBlock.frmsiz = 63;
  framedtest::Run<CMP4StreamParserAC3> shortFrames;
  for (int i = 0; i < 4; ++i) shortFrames.Push(ac3test::Eac3Frame(oneBlock, static_cast<uint8_t>(i)));
  // The samples are counted only after Finish, since a frame that ends with its push may be held
  // back until more data or the end arrives.
  shortFrames.Finish();
  ASSERT_EQ(shortFrames.owner.samples.size(), 4u);
  EXPECT_EQ(shortFrames.Sample(1).parserTime, 53333);
}

}  // namespace
