/*
 * Feeds built and recorded bytes to the AudioSpecificConfig and LOAS frame readers and checks how
 * they judge them. Table rows expect one of three states, valid, invalid or more data needed, so a
 * cut input is told apart from a damaged one. Further tests look at field values, payload bit
 * positions and the configuration bits. A LOAS header carries its configuration from frame to
 * frame, so the order of Parse calls on one object matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "builders.h"
#include "spl/aac/audio_config.h"
#include "spl/aac/loas_header.h"

namespace {

using aactest::Bytes;
using aactest::LatmFrame;
using aactest::LatmSpec;
using aactest::State;
using aactest::StateOf;

constexpr auto With = &aactest::With<LatmSpec>;

// Rate index 15 is the escape after which the rate follows in 24 bits. The fields add up to 5 + 4
// + 24 + 4 + 3 = 40 bits, so the data ends on a whole byte.
Bytes ExplicitRateConfig(uint32_t rate) {
  spltest::RbspWriter w;
  w.U(5, 2).U(4, 15).U(24, rate).U(4, 2).U(3, 0);
  return w.Data();
}

struct ConfigCase {
  const char* name;
  Bytes bytes;
  State state;
  uint8_t objectType = 0;
  uint32_t rate = 0;
  uint8_t channelConfiguration = 0;
  uint8_t frameLengthFlag = 0;
};

TEST(AacAudioSpecificConfigTest, ConfigTable) {
  // The wrapper 2B 92 08 00 reads as type 5, index 7, channels 2, extension index 4, inner type 2.
  // The expected values are the inner type and the core's 22050 Hz, not the extension's 44100 Hz.
  // These fields take 22 bits and 3 more follow, so the row cut to 24 bits needs more data.
  const ConfigCase cases[] = {
      {"12 10", {0x12, 0x10}, State::kValid, 2, 44100, 2},
      {"11 90", {0x11, 0x90}, State::kValid, 2, 48000, 2},
      {"SBR wrapper 2B 92 08 00", {0x2B, 0x92, 0x08, 0x00}, State::kValid, 2, 22050, 2},
      {"960-sample frames", {0x12, 0x14}, State::kValid, 2, 44100, 2, 1},
      {"7350 Hz", {0x16, 0x10}, State::kValid, 2, 7350, 2},
      {"explicit rate", ExplicitRateConfig(50000), State::kValid, 2, 50000, 2},
      {"explicit rate 0", ExplicitRateConfig(0), State::kInvalid},
      {"index 13", {0x16, 0x90}, State::kInvalid},
      {"channel configuration 0", {0x12, 0x00}, State::kInvalid},
      {"object type 10 after SBR", {0x2B, 0x92, 0x28, 0x00}, State::kInvalid},
      {"escape object type 31", {0xFA, 0x10, 0x00}, State::kInvalid},
      {"one byte", {0x12}, State::kNeedsMore},
      {"SBR wrapper cut", {0x2B, 0x92, 0x08}, State::kNeedsMore},
      {"empty", {}, State::kNeedsMore},
  };
  // One object reads all rows in turn, so anything a row leaves behind can show in the next one.
  SPL_AAC::AACAudioSpecificConfig asc;
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool result = asc.Parse(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(StateOf(asc, result), c.state);
    if (c.state != State::kValid) continue;
    EXPECT_EQ(asc.audioObjectType, c.objectType);
    EXPECT_EQ(asc.samplingFrequency, c.rate);
    EXPECT_EQ(asc.channelConfiguration, c.channelConfiguration);
    EXPECT_EQ(asc.frameLengthFlag, c.frameLengthFlag);
  }
}

std::unique_ptr<SPL_AAC::LOASAudioSyncStreamHdr> NewHeader() {
  return std::make_unique<SPL_AAC::LOASAudioSyncStreamHdr>();
}

bool Parse(SPL_AAC::LOASAudioSyncStreamHdr& h, const Bytes& b) {
  return h.Parse(b.data(), static_cast<int32_t>(b.size()));
}

// Works on a copy, so the caller's frame stays whole. A size above the current one would append
// zeros instead of cutting, so the input has to be longer than the cut.
Bytes Cut(Bytes b, size_t size) {
  b.resize(size);
  return b;
}

struct LoasCase {
  const char* name;
  Bytes bytes;
  State state;
};

TEST(AacLoasHeaderTest, HeaderTable) {
  const Bytes plain = LatmFrame(LatmSpec());
  const Bytes fixture = aactest::ReadFixture("aac_lc.latm");
  ASSERT_GT(fixture.size(), 300u);
  Bytes twelve = LatmFrame(With([](LatmSpec& s) { s.payloads = {2}; }));
  // The length is the 13 bits after an 11-bit sync, so 56 E0 01 gives 1. A length of 0 is refused
  // from three bytes alone, while the first three bytes of a good frame ask for more. An
  // ascLenExtra of -3 declares 13 bits for a configuration of 16.
  const LoasCase cases[] = {
      {"built frame", plain, State::kValid},
      {"fixture's first frame", Cut(fixture, 264), State::kValid},
      {"complete 12-byte frame", twelve, State::kValid},
      {"audioMuxLengthBytes 1", {0x56, 0xE0, 0x01, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, State::kInvalid},
      {"audioMuxLengthBytes 0", {0x56, 0xE0, 0x00}, State::kInvalid},
      {"15 bytes of a longer frame", Cut(plain, 15), State::kNeedsMore},
      {"frame less one byte", Cut(plain, plain.size() - 1), State::kNeedsMore},
      {"sync and length only", Cut(plain, 3), State::kNeedsMore},
      {"two bytes", Cut(plain, 2), State::kNeedsMore},
      {"one byte", Cut(plain, 1), State::kNeedsMore},
      {"no sync", {0x56, 0xC0, 0x10, 0x20}, State::kInvalid},
      {"reuse without configuration", LatmFrame(With([](LatmSpec& s) { s.withConfig = false; })), State::kInvalid},
      {"audioMuxVersionA 1", LatmFrame(With([](LatmSpec& s) { s.muxVersion = 1, s.muxVersionA = 1; })),
       State::kInvalid},
      {"audioMuxVersion 1", LatmFrame(With([](LatmSpec& s) { s.muxVersion = 1; })), State::kValid},
      {"ascLen longer than the configuration",
       LatmFrame(With([](LatmSpec& s) { s.muxVersion = 1, s.ascLenExtra = 5; })), State::kValid},
      {"negative ascLen remainder", LatmFrame(With([](LatmSpec& s) { s.muxVersion = 1, s.ascLenExtra = -3; })),
       State::kInvalid},
      {"slot one byte past the frame", LatmFrame(With([](LatmSpec& s) { s.lastSlotExtra = 1; })), State::kInvalid},
      {"slot of 255 runs past the frame", LatmFrame(With([](LatmSpec& s) { s.payloads = {300}, s.lastSlotExtra = 6000; })),
       State::kInvalid},
      {"two subframes", LatmFrame(With([](LatmSpec& s) { s.payloads = {10, 12}; })), State::kValid},
      {"second subframe past the frame", LatmFrame(With([](LatmSpec& s) { s.payloads = {10, 12}, s.lastSlotExtra = 1; })),
       State::kInvalid},
  };
  EXPECT_EQ(twelve.size(), 12u);
  for (const LoasCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a header with no stored configuration: after a valid frame, the reuse row
    // would be accepted.
    auto h = NewHeader();
    EXPECT_EQ(StateOf(*h, Parse(*h, c.bytes)), c.state);
  }
}

// The fields of a frame and where its payload lies.
TEST(AacLoasHeaderTest, FieldsAndPayloadPositions) {
  auto h = NewHeader();
  // A slot length is coded as bytes that add up and go on after each 255, so 300 takes two of
  // them: 255 and 45.
  const Bytes two = LatmFrame(With([](LatmSpec& s) { s.payloads = {10, 300}; }));
  ASSERT_TRUE(Parse(*h, two));
  EXPECT_EQ(h->FrameSize(), two.size());
  EXPECT_EQ(h->audioMuxLengthBytes, two.size() - 3);
  ASSERT_EQ(h->SubFrameCount(), 2u);
  const SPL_AAC::AACLATMStreamMuxConfig& config = h->streamMuxConfig;
  EXPECT_EQ(config.StreamCount(), 1u);
  EXPECT_EQ(config.config[0].audioObjectType, 2);
  EXPECT_EQ(config.config[0].samplingFrequency, 48000u);
  EXPECT_EQ(config.config[0].channelConfiguration, 2);
  EXPECT_EQ(h->payloadLengthInfo[0].MuxSlotLengthBytes[0], 10);
  EXPECT_EQ(h->payloadLengthInfo[1].MuxSlotLengthBytes[0], 300);
  // The builder numbers subframe i's payload bytes from 7 * i.
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(aactest::BytesAtBit(two.data(), h->FrameSize(), h->payloadBitOffset[i], 2),
              (Bytes{static_cast<uint8_t>(7 * i), static_cast<uint8_t>(7 * i + 1)}));
  }
}

TEST(AacLoasHeaderTest, ConfigurationBitsAsCarried) {
  struct Case {
    const char* name;
    LatmSpec spec;
    uint32_t bits;
    Bytes bytes;
  };
  // Version 0 carries no ascLen, so the parser has to find the end itself: 5 + 4 + 4 + 3 = 16
  // bits. In version 1 the declared length counts, padding included: 16 + 5 = 21 bits, held in 3
  // bytes.
  const Case cases[] = {
      {"version 0: up to the GASpecificConfig", LatmSpec(), 16, {0x11, 0x90}},
      {"version 1: ascLen bits", With([](LatmSpec& s) { s.muxVersion = 1; }), 16, {0x11, 0x90}},
      {"version 1: padded ascLen", With([](LatmSpec& s) { s.muxVersion = 1, s.ascLenExtra = 5; }), 21,
       {0x11, 0x90, 0x00}},
      {"22.05 kHz mono", With([](LatmSpec& s) { s.rateIndex = 7, s.channelConfiguration = 1; }), 16, {0x13, 0x88}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = NewHeader();
    ASSERT_TRUE(Parse(*h, LatmFrame(c.spec)));
    const SPL_AAC::AACLATMStreamMuxConfig& config = h->streamMuxConfig;
    EXPECT_EQ(config.ConfigBits(0), c.bits);
    EXPECT_EQ(Bytes(config.ConfigBytes(0), config.ConfigBytes(0) + c.bytes.size()), c.bytes);
  }
}

TEST(AacLoasHeaderTest, LaterFramesReuseTheStoredConfiguration) {
  auto h = NewHeader();
  // 22050 Hz differs from the 48000 Hz that the builder uses by default, so the rate checked below
  // has to come from this frame.
  ASSERT_TRUE(Parse(*h, LatmFrame(With([](LatmSpec& s) { s.rateIndex = 7, s.channelConfiguration = 1; }))));
  const Bytes reuse = LatmFrame(With([](LatmSpec& s) { s.withConfig = false, s.payloads = {40}; }));
  ASSERT_TRUE(Parse(*h, reuse));
  EXPECT_EQ(h->useSameStreamMux, 1);
  EXPECT_EQ(h->streamMuxConfig.config[0].samplingFrequency, 22050u);
  EXPECT_EQ(h->payloadLengthInfo[0].MuxSlotLengthBytes[0], 40);
  // A damaged configuration is not kept for the frames after it.
  ASSERT_FALSE(Parse(*h, LatmFrame(With([](LatmSpec& s) { s.muxVersion = 1, s.ascLenExtra = -3; }))));
  // The same bytes parsed above, so it is the lost configuration that fails them; the 22050 Hz one
  // stored earlier does not come back either.
  EXPECT_FALSE(Parse(*h, reuse));
}

}  // namespace
