// MPEG audio frame headers and the stream detector's two rules.
#include <gtest/gtest.h>

#include <vector>

#include "spl/mpeg_audio/mpeg_audio_detector.h"
#include "spl/mpeg_audio/frame_builder.h"
#include "spl/mpeg_audio/mpeg_audio_header.h"

namespace {

using mp3test::Bytes;
using mp3test::Frame;
using mp3test::Frames;
using mp3test::Header;
using mp3test::HeaderFields;
using mp3test::Parsed;
using SPL_AES::AESHdr;

// Layer III and II sizes at MPEG-1 are 144 * bit rate / sample rate, cut to whole bytes: 144 *
// 128000 / 44100 gives 417, and padding adds 1. MPEG-2 layer III has half the samples and uses 72,
// hence 208. Durations are in 100 ns units and also cut: 1152 * 10000000 / 44100 gives 261224.
TEST(MpegAudioHeader, WorkedValues) {
  struct Case {
    const char* name;
    HeaderFields f;
    uint32_t bitRate;
    int32_t rate, frameSize;
    int64_t duration;
    uint32_t samples;
  };
  // The inner braces follow the order of HeaderFields: version, layer, bit rate index, sampling
  // index, padding. These are header codes, so layer 1 means layer III and 3 means layer I.
  const Case cases[] = {
      {"mpeg1 layer3 128k", {3, 1, 9, 0, 0}, 128000, 44100, 417, 261224, 1152},
      {"padded", {3, 1, 9, 0, 1}, 128000, 44100, 418, 261224, 1152},
      {"mpeg2 layer3 64k", {2, 1, 8, 0, 0}, 64000, 22050, 208, 261224, 576},
      {"mpeg1 layer1 384k", {3, 3, 12, 1, 0}, 384000, 48000, 384, 80000, 384},
      {"mpeg1 layer2 192k", {3, 2, 10, 1, 0}, 192000, 48000, 576, 240000, 1152},
      {"mpeg2 layer2 64k", {2, 2, 8, 0, 0}, 64000, 22050, 417, 522448, 1152},
      {"mpeg2.5 layer3 8k", {0, 1, 1, 2, 0}, 8000, 8000, 72, 720000, 576},
  };
  for (const Case& c : cases) {
    const AESHdr h = Parsed(Header(c.f));
    ASSERT_TRUE(h.IsValid()) << c.name;
    EXPECT_EQ(c.bitRate, h.bitRate) << c.name;
    EXPECT_EQ(c.rate, h.sampleRate) << c.name;
    EXPECT_EQ(c.frameSize, h.frameSize) << c.name;
    EXPECT_EQ(c.duration, h.frameDuration) << c.name;
    EXPECT_EQ(c.samples, h.SamplesPerFrame()) << c.name;
  }
}

// Each header has one code that cannot be used, and all four bytes are there, so the reader must
// refuse it without asking for more. Bit rate index 0 is free format, where the header alone does
// not give the frame size.
TEST(MpegAudioHeader, ReservedCodesAndOtherSyncs) {
  HeaderFields freeFormat{};
  freeFormat.bitRateIndex = 0;
  HeaderFields badRate{};
  badRate.bitRateIndex = 15;
  HeaderFields badSampling{};
  badSampling.samplingIndex = 3;
  HeaderFields badVersion{};
  badVersion.version = 1;
  HeaderFields badLayer{};
  badLayer.layer = 0;
  for (const HeaderFields& f : {freeFormat, badRate, badSampling, badVersion, badLayer}) {
    const AESHdr h = Parsed(Header(f));
    EXPECT_FALSE(h.IsValid());
    EXPECT_FALSE(h.NeedsMoreData());
  }
  // An ADTS header (layer 00) is no MPEG audio frame.
  EXPECT_FALSE(Parsed(Bytes{0xFF, 0xF1, 0x50, 0x80}).IsValid());
  // Three bytes with a good sync are a cut header, not a wrong one.
  EXPECT_TRUE(Parsed(Bytes{0xFF, 0xFB, 0x90}).NeedsMoreData());
  // The sixth value is the mode: 3 is a single channel, 1 is joint stereo.
  EXPECT_EQ(1u, Parsed(Header(HeaderFields{3, 1, 9, 0, 0, 3})).Channels());
  EXPECT_EQ(2u, Parsed(Header(HeaderFields{3, 1, 9, 0, 0, 1})).Channels());
}

// The last argument of Detect picks the rule: 1 is strict, 0 relaxed. Seven frames that end
// exactly with the data are enough, so no eighth sync is needed.
TEST(MpegAudioDetector, StrictNeedsSevenFramesInARow) {
  const HeaderFields f{};
  // The same detector takes all the inputs, so a call must not be swayed by the one before.
  SPL_AES::AESStreamDescriptor d;
  Bytes seven = Frames(f, 7);
  EXPECT_TRUE(d.Detect(seven.data(), static_cast<uint32_t>(seven.size()), 1));
  Bytes six = Frames(f, 6);
  EXPECT_FALSE(d.Detect(six.data(), static_cast<uint32_t>(six.size()), 1));
  // Junk before the first frame is allowed, a gap between frames is not.
  Bytes led = {0x00, 0x12, 0x34};
  led.insert(led.end(), seven.begin(), seven.end());
  EXPECT_TRUE(d.Detect(led.data(), static_cast<uint32_t>(led.size()), 1));
  Bytes gap = seven;
  // The extra byte after 3 * 417 bytes splits the seven frames into runs of three and four.
  gap.insert(gap.begin() + 3 * 417, 0x00);
  EXPECT_FALSE(d.Detect(gap.data(), static_cast<uint32_t>(gap.size()), 1));
  // A frame of another layer breaks the run.
  Bytes mixed = Frames(f, 3);
  const Bytes layer2 = Frame(HeaderFields{3, 2, 9, 0, 0});
  mixed.insert(mixed.end(), layer2.begin(), layer2.end());
  const Bytes rest = Frames(f, 4);
  mixed.insert(mixed.end(), rest.begin(), rest.end());
  EXPECT_FALSE(d.Detect(mixed.data(), static_cast<uint32_t>(mixed.size()), 1));
}

TEST(MpegAudioDetector, RelaxedNeedsAHeaderAtTheStart) {
  const HeaderFields f{};
  SPL_AES::AESStreamDescriptor d;
  const Bytes two = Frames(f, 2);
  EXPECT_TRUE(d.Detect(two.data(), static_cast<uint32_t>(two.size()), 0));
  // The data size is that of the first frame, or of what there is of it, as the 300-byte call
  // below shows.
  EXPECT_EQ(417u, d.GetDataSize());
  // One frame whose end lies past the data.
  EXPECT_TRUE(d.Detect(two.data(), 300, 0));
  EXPECT_EQ(300u, d.GetDataSize());
  // One whole frame and bytes without a further sync.
  Bytes alone = Frame(f);
  // The frame ends inside the data, so a sync is due at byte 417, where there are zeros.
  alone.insert(alone.end(), 500, 0x00);
  EXPECT_FALSE(d.Detect(alone.data(), static_cast<uint32_t>(alone.size()), 0));
  // A tag in front.
  Bytes tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
  // The strict rule would search past these ten bytes; the relaxed one does not.
  tagged.insert(tagged.end(), two.begin(), two.end());
  EXPECT_FALSE(d.Detect(tagged.data(), static_cast<uint32_t>(tagged.size()), 0));
  // A copyright change: the stored header becomes the first with the new value.
  Bytes changed = Frames(f, 3);
  HeaderFields marked = f;
  marked.copyright = 1;
  const Bytes rest = Frames(marked, 8);
  changed.insert(changed.end(), rest.begin(), rest.end());
  ASSERT_TRUE(d.Detect(changed.data(), static_cast<uint32_t>(changed.size()), 0));
  EXPECT_EQ(1, d.header.copyright);
  // Strict refuses the same bytes although eight like frames follow the change.
  EXPECT_FALSE(d.Detect(changed.data(), static_cast<uint32_t>(changed.size()), 1));
}

}  // namespace
