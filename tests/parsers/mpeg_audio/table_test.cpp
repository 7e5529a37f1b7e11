// The MPEG audio parser over hand-built streams: every undamaged frame comes out whole and in
// order, nothing is invented, whatever the push sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "parsers/mpeg_audio/parser.h"
#include "tests/parsers/framed_audio_run.h"
#include "tests/spl/mpeg_audio/frame_builder.h"

namespace {

using framedtest::Bytes;
using framedtest::Stream;
using mp3test::HeaderFields;

// MPEG-1 layer III at 44.1 kHz, padded every third frame (417 and 418 bytes).
std::vector<Bytes> Mp3Frames(int count) {
  std::vector<Bytes> frames;
  for (int i = 0; i < count; ++i) {
    HeaderFields f;
    // Frames 1, 4, 7 and so on get the extra byte, so a parser that assumes one constant frame
    // size loses its place.
    f.padding = i % 3 == 1;
    frames.push_back(mp3test::Frame(f, static_cast<uint8_t>(i * 11)));
  }
  return frames;
}

// Replaces frame k of ten, k being 0 to 9, with a changed copy. The expected list stays that of
// the undamaged frames, and mayLose holds the indices that are allowed to be missing from the
// output.
Stream Damaged(int k, const std::function<void(Bytes&)>& change, std::set<size_t> mayLose) {
  std::vector<Bytes> frames = Mp3Frames(10);
  Stream s = framedtest::Clean(frames);
  Bytes damaged = frames[k];
  change(damaged);
  // Clean has already filled the bytes with intact frames, so they are rebuilt; the expected
  // frames are left alone.
  s.bytes.clear();
  for (int i = 0; i < 10; ++i) {
    const Bytes& f = i == k ? damaged : frames[i];
    s.bytes.insert(s.bytes.end(), f.begin(), f.end());
  }
  s.mayLose = std::move(mayLose);
  return s;
}

struct Case {
  const char* name;
  std::function<Stream()> build;
};

// Each entry pairs the bytes pushed with the frames expected back. The header damage sets the bit
// rate index to 15, which is not a valid one, and the layer change writes the code for layer II.
// Both may cost frame 5 only, so the parser has to be in step again at frame 6.
std::vector<Case> Cases() {
  return {
      {"clean", [] { return framedtest::Clean(Mp3Frames(10)); }},
      {"one junk byte", [] {
         Stream s = framedtest::Clean(Mp3Frames(10));
         // The expected frames do not change, so the extra byte may not turn up in any sample.
         s.bytes.insert(s.bytes.begin(), 0x00);
         return s;
       }},
      // A false sync whose header claims a frame longer than the stream.
      {"seven junk bytes", [] {
         Stream s = framedtest::Clean(Mp3Frames(10));
         s.bytes.insert(s.bytes.begin(), {0xFF, 0xFB, 0xE0, 0x00, 0x12, 0xFF, 0x00});
         return s;
       }},
      // Without its sync the frame cannot be told from junk inside the one before it.
      {"damaged sync", [] { return Damaged(4, [](Bytes& f) { f[1] = 0x0F; }, {3, 4}); }},
      {"damaged header field", [] { return Damaged(5, [](Bytes& f) { f[2] |= 0xF0; }, {5}); }},
      {"layer changed", [] { return Damaged(5, [](Bytes& f) { f[1] = (f[1] & 0xF9) | 2 << 1; }, {5}); }},
      {"truncated last frame", [] {
         Stream s = framedtest::Clean(Mp3Frames(6));
         s.bytes.resize(s.bytes.size() - 100);
         // The last frame is expected in its shortened form: frame 5 is unpadded, so 417 - 100 =
         // 317 bytes come out.
         s.expected.back().resize(s.expected.back().size() - 100);
         return s;
       }},
      {"tag after the last frame", [] {
         Stream s = framedtest::Clean(Mp3Frames(6));
         const Bytes tag = {'T', 'A', 'G'};
         s.bytes.insert(s.bytes.end(), tag.begin(), tag.end());
         // With the three letters this makes the 128 bytes of an ID3v1 tag, which must neither
         // become a sample nor lengthen the last frame.
         s.bytes.insert(s.bytes.end(), 125, 0x20);
         return s;
       }},
      // Past 64 KiB of junk the frame before it no longer waits to be the last one.
      {"long junk between frames", [] {
         Stream s = framedtest::Clean(Mp3Frames(10));
         size_t at = 0;
         // Sums frames 0 to 5, four of 417 and two of 418 bytes, so the junk goes in at offset
         // 2504, right before frame 6.
         for (size_t i = 0; i <= 5; ++i) at += s.expected[i].size();
         s.bytes.insert(s.bytes.begin() + static_cast<std::ptrdiff_t>(at), 70000, 0x00);
         s.mayLose = {5};
         return s;
       }},
      {"MPEG-2.5 at 8 kHz", [] {
         // The fields are the header's bit codes, not plain values: version 0 is MPEG-2.5 and
         // layer 1 is layer III.
         HeaderFields f{0, 1, 1, 2, 0};
         std::vector<Bytes> frames;
         for (int i = 0; i < 8; ++i) frames.push_back(mp3test::Frame(f, static_cast<uint8_t>(i)));
         return framedtest::Clean(frames);
       }},
  };
}

class Mp3ParserTable : public ::testing::TestWithParam<Case> {};

TEST_P(Mp3ParserTable, UndamagedFramesComeOutWhole) {
  framedtest::ExpectInEveryPieceSize<CMP4StreamParserMP3>(GetParam().build(), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Streams, Mp3ParserTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           // GoogleTest takes only letters, digits and underscores, so "one junk
                           // byte" becomes "one_junk_byte".
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(Mp3Parser, AFrameEndingAtThePushEndWaits) {
  framedtest::ExpectLastFrameOfAPushWaits<CMP4StreamParserMP3>(Mp3Frames(CMP4StreamParserAudio::kBatchFrames + 2));
}

TEST(Mp3Parser, FramesLastTheirSamples) {
  framedtest::Run<CMP4StreamParserMP3> run;
  run.Push(framedtest::Clean(Mp3Frames(30)).bytes);
  HeaderFields low{2, 1, 8, 0, 0};  // MPEG-2 layer III, 22.05 kHz: 576 samples
  run.Finish();
  ASSERT_EQ(run.owner.samples.size(), 30u);
  // 1152 samples at 44.1 kHz last 261224.49 units of 100 ns.
  EXPECT_EQ(run.Sample(0).parserDuration, 261224);
  // The exact time is 7575510, while 29 rounded durations add up to 7575496. Times must therefore
  // come from the sample count, or the error grows with the stream.
  EXPECT_EQ(run.Sample(29).parserTime, std::llround(29 * 1152 * 1e7 / 44100));
  framedtest::Run<CMP4StreamParserMP3> half;
  half.Push(mp3test::Frames(low, 4));
  half.Finish();
  ASSERT_EQ(half.owner.samples.size(), 4u);
  // Half the samples at half the rate give the same 261224; counting 1152 samples per frame would
  // double it.
  EXPECT_EQ(half.Sample(1).parserTime, std::llround(576 * 1e7 / 22050));
}

}  // namespace
