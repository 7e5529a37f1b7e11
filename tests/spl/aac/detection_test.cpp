/*
 * Checks the ADTS and LOAS detectors over fixtures and built streams. Detect takes a buffer and a
 * mode and decides whether it is the detector's format; afterwards GetResult repeats the answer,
 * and the descriptor offers a copy of one frame and what was read from the headers. Strict and
 * relaxed are different rules, neither a subset of the other, so each stream in the table lists an
 * answer for both. Some tests probe repeatedly with one descriptor to show that nothing of the
 * earlier probe remains.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "builders.h"
#include "spl/aac/adts_detector.h"
#include "spl/aac/loas_detector.h"
#include "support/alloc_fail.h"

namespace {

using aactest::AdtsFrame;
using aactest::AdtsSpec;
using aactest::Bytes;
using aactest::LatmFrame;
using aactest::LatmSpec;
using aactest::Repeat;

constexpr uint32_t kRelaxed = 0;
constexpr uint32_t kStrict = 1;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417-byte frames whose sync also passes the ADTS
// sync test.
Bytes MpegAudioFrames(int count) {
  Bytes frame(417, 0);
  // 0xFB has 01 in the two layer bits, where ADTS needs 00, so the header is refused after the
  // sync has matched. 144 * 128000 / 44100 gives the 417 bytes.
  frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x90, frame[3] = 0x00;
  return Repeat(frame, count);
}

const AdtsSpec kAdts;  // 371-byte frames, 44.1 kHz stereo
// Built from kAdts at start-up, so it has to stay below it: such objects of one translation unit
// are initialized in the order of their definition.
const Bytes kAdtsFrame = AdtsFrame(kAdts);

struct Expect {
  bool strict;
  bool relaxed;
};

struct StreamCase {
  const char* name;
  Bytes data;
  Expect adts;
  Expect loas;
};

// Both detectors in both modes over the streams that tell the modes and the formats apart.
TEST(AacDetectionTest, StrictAndRelaxed) {
  AdtsSpec other = kAdts;
  other.rateIndex = 3;
  AdtsSpec longer = kAdts;
  longer.frameLength = 400;
  const Bytes latm = LatmFrame(LatmSpec());
  // withConfig false sets useSameStreamMux, so these frames rely on a configuration sent earlier.
  const Bytes latmReuse = LatmFrame([] {
    LatmSpec s;
    s.withConfig = false;
    return s;
  }());
  LatmSpec mono;
  mono.channelConfiguration = 1;
  const Bytes adtsFixture = aactest::ReadFixture("aac_lc.adts");
  const Bytes latmFixture = aactest::ReadFixture("aac_lc.latm");
  ASSERT_FALSE(adtsFixture.empty());
  ASSERT_FALSE(latmFixture.empty());
  // In these rows strict mode skips a junk byte, or LOAS frames before the first configuration,
  // but wants two or more frames that touch and keep their rate and channels. Relaxed mode wants a
  // usable frame at the first byte but accepts a lone frame, a gap or a change. ADTS frame sizes
  // may vary in both. Five bytes of a second header hold a sync without a whole header, so both
  // refuse; three bytes are too few for a sync, and the stream counts as a single frame.
  const StreamCase cases[] = {
      {"ADTS run", Repeat(kAdtsFrame, 10), {true, true}, {false, false}},
      {"ADTS fixture", adtsFixture, {true, true}, {false, false}},
      {"ADTS after a junk byte", Concat({{0x00}, Repeat(kAdtsFrame, 10)}), {true, false}, {false, false}},
      {"single ADTS frame", kAdtsFrame, {false, true}, {false, false}},
      {"two ADTS frames", Repeat(kAdtsFrame, 2), {true, true}, {false, false}},
      {"ADTS with a gap", Concat({kAdtsFrame, {0x00}, Repeat(kAdtsFrame, 8)}), {false, true}, {false, false}},
      {"ADTS rate change", Concat({Repeat(kAdtsFrame, 2), Repeat(AdtsFrame(other), 8)}), {false, true}, {false, false}},
      {"ADTS frame sizes change", Concat({kAdtsFrame, Repeat(AdtsFrame(longer), 8)}), {true, true}, {false, false}},
      {"ADTS with a truncated second header", Concat({kAdtsFrame, {0xFF, 0xF1, 0x50, 0x80, 0x2E}}), {false, false},
       {false, false}},
      // The last three bytes are never taken for a sync.
      {"ADTS with three bytes of a second header", Concat({kAdtsFrame, {0xFF, 0xF1, 0x50}}), {false, true},
       {false, false}},
      {"LOAS run", Repeat(latm, 10), {false, false}, {true, true}},
      {"LOAS fixture", latmFixture, {false, false}, {true, true}},
      {"LOAS after a junk byte", Concat({{0x00}, Repeat(latm, 10)}), {false, false}, {true, false}},
      {"single LOAS frame", latm, {false, false}, {false, true}},
      {"LOAS channel change", Concat({Repeat(latm, 2), Repeat(LatmFrame(mono), 8)}), {false, false}, {false, true}},
      {"LOAS starting without configuration", Concat({latmReuse, latm, Repeat(latmReuse, 8)}), {false, false},
       {true, false}},
      {"LOAS without any configuration", Repeat(latmReuse, 10), {false, false}, {false, false}},
      {"MPEG audio", MpegAudioFrames(10), {false, false}, {false, false}},
      {"zeros", Bytes(4096, 0), {false, false}, {false, false}},
      {"empty", {}, {false, false}, {false, false}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t size = static_cast<uint32_t>(c.data.size());
    for (uint32_t strict : {kStrict, kRelaxed}) {
      SCOPED_TRACE(strict == kStrict ? "strict" : "relaxed");
      SPL_AAC::AACStreamDescriptor adts;
      SPL_AAC::LOASStreamDescriptor loas;
      const bool wantAdts = strict == kStrict ? c.adts.strict : c.adts.relaxed;
      const bool wantLoas = strict == kStrict ? c.loas.strict : c.loas.relaxed;
      EXPECT_EQ(adts.Detect(c.data.data(), size, strict), wantAdts);
      EXPECT_EQ(adts.GetResult(), wantAdts ? 1u : 0u);
      EXPECT_EQ(loas.Detect(c.data.data(), size, strict), wantLoas);
      EXPECT_EQ(loas.GetResult(), wantLoas ? 1u : 0u);
    }
  }
}

// The copy is the frame at the last sync read; the stored header is the frame before it.
TEST(AacDetectionTest, CopyIsTheFrameAtTheAcceptingSync) {
  struct Case {
    const char* name;
    int frames;
    uint8_t copiedSeed;  // the frames are numbered by their payload seed
  };
  // Ten frames give the copy of seed 6, the seventh frame, so detection accepts at the seventh
  // sync. With two frames the copy is the second, seed 1.
  for (const Case& c : {Case{"two frames", 2, 1}, Case{"seven frames and more", 10, 6}}) {
    SCOPED_TRACE(c.name);
    Bytes stream;
    for (int i = 0; i < c.frames; ++i) {
      const Bytes frame = AdtsFrame(kAdts, static_cast<uint8_t>(i));
      stream.insert(stream.end(), frame.begin(), frame.end());
    }
    SPL_AAC::AACStreamDescriptor d;
    ASSERT_TRUE(d.Detect(stream.data(), static_cast<uint32_t>(stream.size()), kRelaxed));
    EXPECT_EQ(Bytes(d.GetData(), d.GetData() + d.GetDataSize()), AdtsFrame(kAdts, c.copiedSeed));
    EXPECT_TRUE(d.header.IsValid());
    EXPECT_EQ(d.header.samplingRate, 44100u);
  }
  // A frame cut by the end of the data is copied up to that end.
  Bytes cut = Repeat(kAdtsFrame, 2);
  cut.resize(cut.size() - 100);
  SPL_AAC::AACStreamDescriptor d;
  ASSERT_TRUE(d.Detect(cut.data(), static_cast<uint32_t>(cut.size()), kStrict));
  EXPECT_EQ(d.GetDataSize(), kAdtsFrame.size() - 100);

  // One frame without a further sync: accepted without a copy.
  ASSERT_TRUE(d.Detect(kAdtsFrame.data(), static_cast<uint32_t>(kAdtsFrame.size()), kRelaxed));
  // Also shows that the earlier copy of 271 bytes is gone, as d is the same descriptor.
  EXPECT_EQ(d.GetDataSize(), 0u);
}

TEST(AacDetectionTest, LoasKeepsTheStreamConfiguration) {
  LatmSpec mono;
  mono.rateIndex = 7;
  mono.channelConfiguration = 1;
  const Bytes stream = Repeat(LatmFrame(mono), 4);
  SPL_AAC::LOASStreamDescriptor d;
  ASSERT_TRUE(d.Detect(stream.data(), static_cast<uint32_t>(stream.size()), kStrict));
  EXPECT_EQ(d.summary.samplingFrequency, 22050u);
  EXPECT_EQ(d.summary.channelConfiguration, 1);
  EXPECT_EQ(d.summary.audioObjectType, 2);
  EXPECT_EQ(d.summary.frameSize, LatmFrame(mono).size());
  ASSERT_NE(d.FrameHeader(), nullptr);
  EXPECT_EQ(d.FrameHeader()->streamMuxConfig.ConfigBits(0), 16u);
  // Object type 2, rate index 7 and one channel are the bits 00010 0111 0001, which with three
  // zeros pack to 0x13 0x88.
  EXPECT_EQ(d.FrameHeader()->streamMuxConfig.ConfigBytes(0)[0], 0x13);
  EXPECT_EQ(d.FrameHeader()->streamMuxConfig.ConfigBytes(0)[1], 0x88);
  EXPECT_EQ(Bytes(d.GetData(), d.GetData() + d.GetDataSize()), LatmFrame(mono));

  // A second probe does not take the first probe's configuration for frames without one.
  LatmSpec reuse;
  reuse.withConfig = false;
  const Bytes noConfig = Repeat(LatmFrame(reuse), 4);
  EXPECT_FALSE(d.Detect(noConfig.data(), static_cast<uint32_t>(noConfig.size()), kStrict));
}

TEST(AacDetectionTest, LoasHeaderAllocationFailure) {
  // Built before the guard, so that the injected failure hits an allocation of Detect and not of
  // the test data.
  const Bytes stream = Repeat(LatmFrame(LatmSpec()), 4);
  SPL_AAC::LOASStreamDescriptor d;
  {
    testsupport::ScopedAllocationFailure fail(1);
    EXPECT_FALSE(d.Detect(stream.data(), static_cast<uint32_t>(stream.size()), kStrict));
  }
  // The flag outlives the failed probe and tells a lack of memory from a stream of another format;
  // the next Detect clears it.
  EXPECT_TRUE(d.AllocationFailed());
  EXPECT_EQ(d.GetResult(), 0u);
  EXPECT_TRUE(d.Detect(stream.data(), static_cast<uint32_t>(stream.size()), kStrict));
  EXPECT_FALSE(d.AllocationFailed());
}

// Every prefix of the fixtures: detection ends, reads only the prefix (checked by the
// sanitizer build on an exact-size copy) and agrees with the stream's format.
TEST(AacDetectionTest, FixturePrefixes) {
  const Bytes adtsFixture = aactest::ReadFixture("aac_lc.adts");
  const Bytes latmFixture = aactest::ReadFixture("aac_lc.latm");
  SPL_AAC::AACStreamDescriptor adts;
  SPL_AAC::LOASStreamDescriptor loas;
  // Sizes go up by 1 to 400, then by 37 to 2398; both fixtures need at least that many bytes for
  // the iterators below.
  for (size_t size = 0; size <= 2400; size += size < 400 ? 1 : 37) {
    for (uint32_t strict : {kStrict, kRelaxed}) {
      const Bytes a(adtsFixture.begin(), adtsFixture.begin() + size);
      const Bytes l(latmFixture.begin(), latmFixture.begin() + size);
      EXPECT_FALSE(loas.Detect(a.data(), static_cast<uint32_t>(size), strict));
      EXPECT_FALSE(adts.Detect(l.data(), static_cast<uint32_t>(size), strict));
      // The result is not compared: whether a prefix passes depends on where it cuts, as with a
      // header broken off after five bytes. The calls are here for what they read.
      adts.Detect(a.data(), static_cast<uint32_t>(size), strict);
      loas.Detect(l.data(), static_cast<uint32_t>(size), strict);
    }
  }
}

}  // namespace
