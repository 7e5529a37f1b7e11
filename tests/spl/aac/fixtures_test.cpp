// The AAC fixtures of ffmpeg's ADTS and LATM muxers: every frame reads, the frames tile the
// file, detection accepts each file in both modes, and the LATM payloads equal the ADTS
// payloads of the same source.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "builders.h"
#include "spl/aac/adts_detector.h"
#include "spl/aac/adts_header.h"
#include "spl/aac/loas_detector.h"
#include "spl/aac/loas_header.h"

namespace {

using aactest::Bytes;

// The expected values of one file. AdtsPayloads compares adtsId with the header's ID bit, which is
// 0 for MPEG-4 and 1 for MPEG-2; the LATM reader does not look at it.
struct Fixture {
  const char* name;
  uint32_t rate;
  uint8_t channelConfiguration;
  Bytes config;  // the AudioSpecificConfig a track of it carries
  uint32_t adtsId;
};

const Fixture kAdts[] = {
    {"aac_lc.adts", 48000, 2, {0x11, 0x90}, 0},
    {"aac_44100_stereo_mpeg2.adts", 44100, 2, {0x12, 0x10}, 1},
    {"aac_22050_mono.adts", 22050, 1, {0x13, 0x88}, 0},
    {"aac_8000_mono.adts", 8000, 1, {0x15, 0x88}, 0},
    {"aac_48000_5_1.adts", 48000, 6, {0x11, 0xB0}, 0},
    {"aac_96000_stereo.adts", 96000, 2, {0x10, 0x10}, 0},
};

const Fixture kLatm[] = {
    {"aac_lc.latm", 48000, 2, {0x11, 0x90}, 0},
    {"aac_22050_mono.latm", 22050, 1, {0x13, 0x88}, 0},
    {"aac_48000_5_1.latm", 48000, 6, {0x11, 0xB0}, 0},
    {"aac_silence_1s.latm", 48000, 2, {0x11, 0x90}, 0},
};

// Raw data blocks of one file, frame by frame.
using Payloads = std::vector<Bytes>;

// Steps from frame to frame by the length each header gives and returns the frames without their
// headers. A failed read ends the loop, so the tiling check after it fails as well. ADD_FAILURE is
// used because ASSERT macros need a function that returns void.
Payloads AdtsPayloads(const Fixture& f, const Bytes& data) {
  Payloads out;
  SPL_AAC::AACHdr h;
  size_t at = 0;
  while (at < data.size()) {
    if (!h.Parse(&data[at], static_cast<int32_t>(data.size() - at))) {
      ADD_FAILURE() << "frame " << out.size() << " at " << at;
      break;
    }
    EXPECT_EQ(h.ID, f.adtsId);
    EXPECT_EQ(h.profile, 1u);
    EXPECT_EQ(h.samplingRate, f.rate);
    EXPECT_EQ(h.channel_configuration, f.channelConfiguration);
    // The field holds the number of blocks less one, so 0 means that all bytes after the header
    // belong to a single block.
    EXPECT_EQ(h.number_of_raw_data_blocks_in_frame, 0);
    // The two config bytes are rebuilt from header fields: 5 bits of object type, 4 of rate index,
    // 4 of channels, 3 zero bits. For LC at 48000 Hz in stereo, profile 1 and index 3 give 2 << 3
    // | 1 = 0x11, then 1 << 7 | 2 << 3 = 0x90.
    EXPECT_EQ(((h.profile + 1) << 3 | h.sampling_frequency_index >> 1), f.config[0]);
    EXPECT_EQ(((h.sampling_frequency_index & 1) << 7 | h.channel_configuration << 3), f.config[1]);
    const uint8_t* payload = &data[at + h.HeaderLength()];
    out.emplace_back(payload, payload + (h.aac_frame_length - h.HeaderLength()));
    at += h.aac_frame_length;
  }
  EXPECT_EQ(at, data.size());
  return out;
}

Payloads LatmPayloads(const Fixture& f, const Bytes& data) {
  Payloads out;
  // One header reads the whole file, because a frame that sets useSameStreamMux relies on the
  // configuration stored from an earlier frame.
  auto h = std::make_unique<SPL_AAC::LOASAudioSyncStreamHdr>();
  size_t at = 0;
  while (at < data.size()) {
    if (!h->Parse(&data[at], static_cast<int32_t>(data.size() - at))) {
      ADD_FAILURE() << "frame " << out.size() << " at " << at;
      break;
    }
    const SPL_AAC::AACLATMStreamMuxConfig& config = h->streamMuxConfig;
    EXPECT_EQ(h->SubFrameCount(), 1u);
    EXPECT_EQ(config.config[0].audioObjectType, 2);
    EXPECT_EQ(config.config[0].samplingFrequency, f.rate);
    EXPECT_EQ(config.config[0].channelConfiguration, f.channelConfiguration);
    EXPECT_EQ(config.ConfigBits(0), 8 * f.config.size());
    EXPECT_EQ(Bytes(config.ConfigBytes(0), config.ConfigBytes(0) + f.config.size()), f.config);
    // The payload starts at any bit.
    const uint32_t slot = h->payloadLengthInfo[0].MuxSlotLengthBytes[0];
    const Bytes payload = aactest::BytesAtBit(&data[at], h->FrameSize(), h->payloadBitOffset[0], slot);
    EXPECT_EQ(payload.size(), slot);
    out.push_back(payload);
    at += h->FrameSize();
  }
  EXPECT_EQ(at, data.size());
  return out;
}

// Runs both detectors on the file: the one for its format has to accept it, the other has to
// refuse it. New descriptors for each mode keep the first pass out of the second.
void ExpectDetected(const Fixture& f, const Bytes& data, bool latm) {
  for (uint32_t strict : {0u, 1u}) {
    SCOPED_TRACE(strict);
    SPL_AAC::AACStreamDescriptor adts;
    SPL_AAC::LOASStreamDescriptor loas;
    const uint32_t size = static_cast<uint32_t>(data.size());
    EXPECT_EQ(adts.Detect(data.data(), size, strict), !latm);
    EXPECT_EQ(loas.Detect(data.data(), size, strict), latm);
    if (latm) {
      EXPECT_EQ(loas.summary.samplingFrequency, f.rate);
      EXPECT_EQ(loas.summary.channelConfiguration, f.channelConfiguration);
    } else {
      EXPECT_EQ(adts.header.samplingRate, f.rate);
      EXPECT_EQ(adts.header.channel_configuration, f.channelConfiguration);
      // An ADTS header without CRC takes 7 bytes, so the copy has to hold more than a bare header.
      EXPECT_GT(adts.GetDataSize(), 7u);
    }
  }
}

TEST(AacFixturesTest, AdtsFiles) {
  for (const Fixture& f : kAdts) {
    SCOPED_TRACE(f.name);
    const Bytes data = aactest::ReadFixture(f.name);
    ASSERT_FALSE(data.empty());
    EXPECT_GT(AdtsPayloads(f, data).size(), 20u);
    ExpectDetected(f, data, false);
  }
}

TEST(AacFixturesTest, LatmFiles) {
  for (const Fixture& f : kLatm) {
    SCOPED_TRACE(f.name);
    const Bytes data = aactest::ReadFixture(f.name);
    ASSERT_FALSE(data.empty());
    EXPECT_GT(LatmPayloads(f, data).size(), 20u);
    ExpectDetected(f, data, true);
  }
}

TEST(AacFixturesTest, LatmPayloadsEqualAdtsPayloadsOfTheSameSource) {
  // The indexes follow the row order of the two tables, so a row inserted above a used one shifts
  // the pairs.
  const std::pair<const Fixture&, const Fixture&> pairs[] = {
      {kAdts[0], kLatm[0]}, {kAdts[2], kLatm[1]}, {kAdts[4], kLatm[2]}};
  for (const auto& [adts, latm] : pairs) {
    SCOPED_TRACE(latm.name);
    const Payloads a = AdtsPayloads(adts, aactest::ReadFixture(adts.name));
    const Payloads l = LatmPayloads(latm, aactest::ReadFixture(latm.name));
    ASSERT_EQ(a.size(), l.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], l[i]) << "frame " << i;
  }
}

// Silence gives complete frames shorter than 16 bytes: they read as whole frames.
TEST(AacFixturesTest, ShortSilenceFrames) {
  const Bytes data = aactest::ReadFixture("aac_silence_1s.latm");
  auto h = std::make_unique<SPL_AAC::LOASAudioSyncStreamHdr>();
  // Starts at the maximum so that a file without frames fails the last check too.
  uint32_t shortest = UINT32_MAX;
  for (size_t at = 0; at < data.size(); at += h->FrameSize()) {
    ASSERT_TRUE(h->Parse(&data[at], static_cast<int32_t>(data.size() - at)));
    if (h->FrameSize() < shortest) shortest = h->FrameSize();
    // Cut by one byte, the frame waits for more data.
    EXPECT_FALSE(h->Parse(&data[at], static_cast<int32_t>(h->FrameSize() - 1)));
    EXPECT_TRUE(h->NeedsMoreData());
    // Reads the frame again, with no byte after it, so that the loop's step takes FrameSize() from
    // a complete read and not from the cut one.
    ASSERT_TRUE(h->Parse(&data[at], static_cast<int32_t>(h->FrameSize())));
  }
  EXPECT_LT(shortest, 16u);
}

}  // namespace
