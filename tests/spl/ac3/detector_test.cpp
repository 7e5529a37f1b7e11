// AC-3 stream detection: the consistency rule in both modes, byte orders, and the sample kept
// as the stream's configuration; an AAC stream is no AC-3 or MPEG audio stream.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "spl/aac/adts_detector.h"
#include "spl/ac3/ac3_detector.h"
#include "spl/ac3/frame_builder.h"
#include "spl/mpeg_audio/mpeg_audio_detector.h"

namespace {

using ac3test::Ac3Fields;
using ac3test::Bytes;

// `count` frames; the frame `swapped` (when not negative) in the other byte order.
Bytes FrameRun(int count, int swapped = -1) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    Bytes frame = ac3test::Ac3Frame(Ac3Fields{}, static_cast<uint8_t>(i));
    if (i == swapped) frame = ac3test::Swapped(frame);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

bool Detect(const Bytes& b, bool strict, SPL_AC3::AC3StreamDescriptor* d) {
  return d->Detect(b.data(), static_cast<uint32_t>(b.size()), strict);
}

TEST(Ac3Detector, BothRules) {
  SPL_AC3::AC3StreamDescriptor d;
  const Bytes plain = FrameRun(8);
  ASSERT_TRUE(Detect(plain, true, &d));
  EXPECT_EQ(48000, d.header.sampleRate);
  // The first sample is the configuration.
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 1536), Bytes(d.GetData(), d.GetData() + d.GetDataSize()));
  EXPECT_TRUE(Detect(plain, false, &d));
  EXPECT_TRUE(Detect(ac3test::Swapped(plain), true, &d));
  EXPECT_EQ(0, d.header.bigEndian);
  // A frame in the other byte order: the strict rule fails, the relaxed one goes on.
  const Bytes mixed = FrameRun(12, 3);
  EXPECT_FALSE(Detect(mixed, true, &d));
  EXPECT_TRUE(Detect(mixed, false, &d));
  // Leading junk: only the strict rule looks past it.
  Bytes led = plain;
  led.insert(led.begin(), {0x00, 0x01, 0x02});
  EXPECT_TRUE(Detect(led, true, &d));
  EXPECT_FALSE(Detect(led, false, &d));
  // One frame alone has nothing to be consistent with.
  EXPECT_FALSE(Detect(FrameRun(1), false, &d));
}

Bytes Fixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Ac3Detector, FixturesKeepTheirKind) {
  const Bytes adts = Fixture("aac_lc.adts");
  ASSERT_FALSE(adts.empty());
  const uint32_t n = static_cast<uint32_t>(adts.size());
  SPL_AAC::AACStreamDescriptor aac;
  EXPECT_TRUE(aac.Detect(adts.data(), n, 1));
  SPL_AC3::AC3StreamDescriptor ac3;
  SPL_AES::AESStreamDescriptor mpeg;
  for (uint32_t strict : {0u, 1u}) {
    EXPECT_FALSE(ac3.Detect(adts.data(), n, strict != 0));
    EXPECT_FALSE(mpeg.Detect(adts.data(), n, strict));
  }
  for (const char* name : {"ac3_48000_5_1.ac3", "eac3_48000_5_1.eac3"}) {
    const Bytes b = Fixture(name);
    EXPECT_TRUE(ac3.Detect(b.data(), static_cast<uint32_t>(b.size()), true)) << name;
    EXPECT_FALSE(mpeg.Detect(b.data(), static_cast<uint32_t>(b.size()), 1)) << name;
  }
}

}  // namespace
