// AAC stream records: detected ADTS and LOAS streams and host records get the rate, channels,
// variant and the AudioSpecificConfig their 'esds' carries.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "mux/engine/aac_stream_setup.h"
#include "parsers/aac/parser.h"
#include "tests/spl/aac/builders.h"
#include "tests/spl/aac/raw_block_builder.h"
#include "tests/support/captured_messages.h"

namespace {

using mp4mux::StreamRecord;

// Copies the bytes out so that records compare by value; a record without a configuration gives an
// empty vector rather than a read through null.
std::vector<uint8_t> Configuration(const StreamRecord& record) {
  const auto* p = static_cast<const uint8_t*>(record.info().configuration);
  return p ? std::vector<uint8_t>(p, p + record.info().configuration_size) : std::vector<uint8_t>();
}

struct DetectionCase {
  const char* fixture;
  uint32_t variant;
  uint32_t rate;
  uint8_t channels;
  std::vector<uint8_t> config;
};

class AacStreamSetupDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(AacStreamSetupDetection, FixturesGiveTheirRecord) {
  const DetectionCase& c = GetParam();
  const std::vector<uint8_t> data = aactest::ReadFixture(c.fixture);
  // Both strict values must give the same record, since each fixture starts with real AAC data.
  for (uint32_t strict : {0u, 1u}) {
    StreamRecord record;
    ASSERT_EQ(mp4mux::SetupAacRecordByDetection(data.data(), static_cast<uint32_t>(data.size()), strict, nullptr, nullptr, record), 1)
        << c.fixture;
    const mp4_stream_info& info = record.info();
    EXPECT_EQ(info.handler, 0x736F756Eu);  // 'soun'
    EXPECT_EQ(info.codec, 0x61616320u);                                             // "aac "
    EXPECT_EQ(info.variant, c.variant);
    EXPECT_EQ(info.rate, c.rate);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.profile, 2);
    // One AAC frame is 1024 samples. The tolerance leaves room for a period kept in whole 100 ns
    // units, such as 0.0213333 s at 48000 Hz.
    EXPECT_NEAR(info.frame_period, 1024.0 / c.rate, 1e-6);
    EXPECT_EQ(Configuration(record), c.config) << c.fixture;
  }
}

constexpr uint32_t kAdts = CMP4StreamParserAAC::kModeAdts;
constexpr uint32_t kLoas = CMP4StreamParserAAC::kModeLoas;

// The expected bytes are an AudioSpecificConfig: 5 bits object type, 4 bits rate index, 4 bits
// channel configuration, 3 zero bits. For example 0x11 0x90 is 00010 0011 0010 000, which is type
// 2 (AAC LC), index 3 (48000 Hz) and 2 channels; 0x13 0x88 gives index 7 (22050 Hz) and 1 channel.
INSTANTIATE_TEST_SUITE_P(Fixtures, AacStreamSetupDetection,
                         ::testing::Values(DetectionCase{"aac_lc.adts", kAdts, 48000, 2, {0x11, 0x90}},
                                           DetectionCase{"aac_44100_stereo_mpeg2.adts", kAdts, 44100, 2, {0x12, 0x10}},
                                           DetectionCase{"aac_22050_mono.adts", kAdts, 22050, 1, {0x13, 0x88}},
                                           DetectionCase{"aac_8000_mono.adts", kAdts, 8000, 1, {0x15, 0x88}},
                                           DetectionCase{"aac_48000_5_1.adts", kAdts, 48000, 6, {0x11, 0xB0}},
                                           DetectionCase{"aac_96000_stereo.adts", kAdts, 96000, 2, {0x10, 0x10}},
                                           DetectionCase{"aac_lc.latm", kLoas, 48000, 2, {0x11, 0x90}},
                                           DetectionCase{"aac_22050_mono.latm", kLoas, 22050, 1, {0x13, 0x88}},
                                           DetectionCase{"aac_48000_5_1.latm", kLoas, 48000, 6, {0x11, 0xB0}},
                                           DetectionCase{"aac_silence_1s.latm", kLoas, 48000, 2, {0x11, 0x90}}));

TEST(AacStreamSetup, OtherDataIsNotAac) {
  // A repeated 0x47 contains neither the ADTS nor the LOAS sync pattern, so detection returns 0
  // and must leave the record's codec unset.
  const std::vector<uint8_t> junk(4000, 0x47);
  StreamRecord record;
  EXPECT_EQ(mp4mux::SetupAacRecordByDetection(junk.data(), 4000, 1, nullptr, nullptr, record), 0);
  EXPECT_EQ(record.info().codec, 0u);
}

// Warn gets no context argument, so its text is gathered here. It is appended, never replaced, so
// a test that looks at it has to clear it first.
std::string warning;
void Warn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[256];
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  warning += text;
}

TEST(AacStreamSetup, UnsupportedLoasConfigurationIsRefusedByName) {
  // Two subframes per frame are carried; a second program is not.
  aactest::LatmSpec spec;
  // Two payloads make two subframes in one LOAS frame.
  spec.payloads = {30, 30};
  std::vector<uint8_t> data;
  for (int i = 0; i < 8; ++i) {
    const std::vector<uint8_t> frame = aactest::LatmFrame(spec);
    data.insert(data.end(), frame.begin(), frame.end());
  }
  StreamRecord record;
  EXPECT_EQ(mp4mux::SetupAacRecordByDetection(data.data(), static_cast<uint32_t>(data.size()), 1, Warn, nullptr, record), 1);
  // 213333 units of 100 ns is 1024 samples at 48000 Hz, so the period stays that of a single AAC
  // frame although each LOAS frame carries two.
  EXPECT_EQ(record.info().frame_period, 213333 / 1e7);

  // frameLengthType 1 instead of 0: the three type bits after the configuration.
  spltest::RbspWriter w;
  // StreamMuxConfig written by hand: a new configuration follows (0), mux version 0, same time
  // framing 1, then zero for the counts of subframes, programs and layers, which are stored minus
  // one.
  w.U(1, 0).U(1, 0).U(1, 1).U(6, 0).U(4, 0).U(3, 0);
  // The AudioSpecificConfig bit by bit: object type 2, rate index 3, 2 channels, three zero bits,
  // the same 0x11 0x90 as the 48000 Hz stereo fixtures.
  w.U(5, 2).U(4, 3).U(4, 2).U(3, 0);
  // With type 1 the payload size is fixed at frameLength + 20 bytes, so 10 stands for 30. No
  // length is sent before the payload, which is why the loop below follows the two closing flags
  // directly.
  w.U(3, 1).U(9, 10);  // frameLengthType 1, frameLength: payloads of 30 bytes
  w.U(1, 0).U(1, 0);
  for (int b = 0; b < 30; ++b) w.U(8, b);
  spltest::RbspWriter frame;
  // The LOAS header is an 11-bit sync word and a 13-bit byte count, three whole bytes, so the mux
  // element after it starts on a byte boundary. The count covers that element without the header.
  frame.U(11, 0x2B7).U(13, w.Data().size()).Bytes(w.Data());
  data.clear();
  for (int i = 0; i < 8; ++i) data.insert(data.end(), frame.Data().begin(), frame.Data().end());
  warning.clear();
  StreamRecord refused;
  // Unlike data that is not AAC, which gives 0, a recognised stream with an unsupported
  // configuration gives a negative code, and the warning must name the field at fault.
  EXPECT_EQ(mp4mux::SetupAacRecordByDetection(data.data(), static_cast<uint32_t>(data.size()), 1, Warn, nullptr, refused), -27);
  EXPECT_NE(warning.find("frameLengthType"), std::string::npos) << warning;
}

// count frames of one channel element and an SBR fill element.
std::vector<uint8_t> SbrFrames(uint32_t rateIndex, uint32_t channelConfiguration, int count) {
  aactest::BlockBits block;
  if (channelConfiguration == 2) {
    // Channel pair with a common window: tag 0, then window information whose 6-bit band count is
    // 0, no prediction and no mid/side mask. With no bands there is no section, scale factor or
    // spectral data to write.
    block.U(3, aactest::kCpe).U(4, 0).U(1, 1).U(1, 0).U(2, 0).U(1, 0).U(6, 0).U(1, 0).U(2, 0);
    block.U(8, 100).U(3, 0).U(8, 100).U(3, 0);  // two channels without bands or tools
  } else {
    block.EmptyChannel();
  }
  // The ADTS header has no field for SBR, so this fill element is the only sign of it in the
  // stream and detection has to look inside the raw block.
  block.Fill(13, 12).End();
  aactest::AdtsFields fields;
  fields.rateIndex = rateIndex;
  fields.channelConfiguration = channelConfiguration;
  const std::vector<uint8_t> frame = aactest::AdtsFrameOf(block, fields);
  return aactest::Repeat(frame, count);
}

struct SbrCase {
  const char* name;
  std::vector<uint8_t> data;
  uint32_t strict;
  uint32_t rate;
  std::vector<uint8_t> config;
};

// An ADTS stream with SBR data keeps its core rate and gets the explicit SBR signalling with
// twice that rate; the host hears of it once.
TEST(AacStreamSetup, ImplicitSbrIsSignalled) {
  // 37 bytes without a sync word put the first frame at an odd offset; detection has to find it
  // and still see the SBR data, even with strict set.
  std::vector<uint8_t> junkFirst(37, 0x47);
  const std::vector<uint8_t> frames = SbrFrames(6, 2, 8);
  junkFirst.insert(junkFirst.end(), frames.begin(), frames.end());
  // The first two bytes describe the core as usual; the other three are the SBR extension: 11-bit
  // sync 0x2B7, 5-bit type 5, a present flag and a 4-bit rate index. At 24 kHz the last byte 0x98
  // is 1 0011 000, index 3 or 48000 Hz; 0xA8 gives index 5 (32000 Hz) and 0xC0 index 8 (16000 Hz).
  const SbrCase cases[] = {
      {"24 kHz stereo", SbrFrames(6, 2, 8), 0, 24000, {0x13, 0x10, 0x56, 0xE5, 0x98}},
      {"16 kHz mono", SbrFrames(8, 1, 8), 1, 16000, {0x14, 0x08, 0x56, 0xE5, 0xA8}},
      {"8 kHz mono", SbrFrames(11, 1, 8), 0, 8000, {0x15, 0x88, 0x56, 0xE5, 0xC0}},
      {"junk first, strict", junkFirst, 1, 24000, {0x13, 0x10, 0x56, 0xE5, 0x98}},
  };
  for (const SbrCase& c : cases) {
    // The captured messages outlive a single call, so they are emptied for each case; otherwise
    // the exact comparison below would also see those of the case before.
    testsupport::CapturedMessages().clear();
    StreamRecord record;
    ASSERT_EQ(mp4mux::SetupAacRecordByDetection(c.data.data(), static_cast<uint32_t>(c.data.size()), c.strict, Warn,
                                                testsupport::CaptureMessage, record),
              1)
        << c.name;
    EXPECT_TRUE(record.sbr_detected()) << c.name;
    EXPECT_EQ(record.info().rate, c.rate) << c.name;
    EXPECT_NEAR(record.info().frame_period, 1024.0 / c.rate, 1e-6) << c.name;
    EXPECT_EQ(Configuration(record), c.config) << c.name;
    // Comparing the whole list proves that eight SBR frames cause one message, not eight.
    EXPECT_EQ(testsupport::CapturedMessages(), std::vector<std::string>{"AAC HE detected !\n"}) << c.name;
  }
}

TEST(AacStreamSetup, PlainAacIsNotMarked) {
  for (const char* fixture :
       {"aac_lc.adts", "aac_44100_stereo_mpeg2.adts", "aac_22050_mono.adts", "aac_8000_mono.adts", "aac_48000_5_1.adts",
        "aac_96000_stereo.adts", "entries_aac_22k.adts", "entries_aac_71.adts", "entries_aac_96k.adts", "aac_lc.latm",
        "aac_22050_mono.latm", "aac_48000_5_1.latm", "aac_silence_1s.latm"}) {
    const std::vector<uint8_t> data = aactest::ReadFixture(fixture);
    testsupport::CapturedMessages().clear();
    StreamRecord record;
    ASSERT_EQ(mp4mux::SetupAacRecordByDetection(data.data(), static_cast<uint32_t>(data.size()), 1, Warn,
                                                testsupport::CaptureMessage, record),
              1);
    EXPECT_FALSE(record.sbr_detected()) << fixture;
    // Two bytes mean the core configuration alone; SBR signalling would make it five.
    EXPECT_EQ(record.info().configuration_size, 2u) << fixture;
    EXPECT_TRUE(testsupport::CapturedMessages().empty()) << fixture;
  }
}

struct HostCase {
  double rate;
  uint8_t channels;
  uint8_t profile;
  std::vector<uint8_t> config;
};

TEST(AacStreamSetup, HostRecordsGetAConfigurationFromTheirRate) {
  // Profile 0 is taken as AAC LC: the first row gets object type 2, while a given 1 is kept. In
  // the 50000 Hz row the explicit rate widens the configuration to 5 + 4 + 24 + 4 + 3 = 40 bits,
  // hence five bytes.
  const std::vector<HostCase> cases = {
      {48000, 2, 0, {0x11, 0x90}},
      {44100, 2, 2, {0x12, 0x10}},
      {7350, 1, 2, {0x16, 0x08}},                        // index 12
      {50000, 2, 2, {0x17, 0x80, 0x61, 0xA8, 0x10}},     // index 15, then 50000 in 24 bits
      {96000, 8, 1, {0x08, 0x38}},                       // object type 1, 8 channels as configuration 7
  };
  for (const HostCase& c : cases) {
    StreamRecord record;
    record.info().rate = c.rate;
    record.info().channels = c.channels;
    record.info().profile = c.profile;
    ASSERT_EQ(mp4mux::CompleteHostAacRecord(record), 0) << c.rate;
    EXPECT_EQ(Configuration(record), c.config) << c.rate;
  }
  // Neither a rate nor a configuration is set, so there is nothing to build from.
  StreamRecord noRate;
  EXPECT_EQ(mp4mux::CompleteHostAacRecord(noRate), -28);
  // A configuration supplied by the host is kept byte for byte, and the missing rate, an error
  // just above, no longer matters.
  StreamRecord given;
  const uint8_t own[2] = {0x12, 0x08};
  ASSERT_EQ(given.SetConfiguration(own, 2), 0);
  EXPECT_EQ(mp4mux::CompleteHostAacRecord(given), 0);
  EXPECT_EQ(Configuration(given), std::vector<uint8_t>(own, own + 2));
}

}  // namespace
