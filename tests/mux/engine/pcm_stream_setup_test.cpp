// PCM stream records: detected WAVE files and the "LPCM", "AES3" and DVD LPCM framings get
// their codec, rate, channels and bits, and where their samples start; host records are
// checked for a layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mux/engine/pcm_stream_setup.h"
#include "mux/engine/status.h"
#include "mux/muxer/mux_engine.h"
#include "support/captured_messages.h"
#include "tests/spl/pcm/wave_builder.h"

namespace {

using mp4mux::PcmFraming;
using mp4mux::StreamRecord;
using pcmtest::Bytes;
using pcmtest::Concat;
using pcmtest::Pattern;

// Takes the bytes from the highest down, so 0x736F7774 reads as "sowt" and a failed comparison
// shows letters. The casts are required, since a braced list does not allow narrowing to char.
std::string Code(uint32_t code) {
  return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
          static_cast<char>(code)};
}

// Each row is one buffer with the record and framing it must give. The skip counts from the start
// of the buffer, so it includes bytes in front of the header as well as the header itself.
TEST(PcmStreamSetup, DetectedFramingsGiveTheirRecordAndSkip) {
  pcmtest::WaveSpec list;
  // This chunk adds 34 bytes to the header: 8 for its own ID and size and 26 of content. After 3
  // bytes of junk the samples therefore start at 3 + 44 + 34 = 81.
  list.before = {pcmtest::Chunk{"LIST", Bytes(26, 'x')}};
  list.bits = 24;
  list.rate = 96000;
  const Bytes dvd = {1, 0, 4, 0x00, 0x15, 0x80};  // 16 bits, 96 kHz, 6 channels
  struct Case {
    const char* name;
    Bytes data;
    bool sonyPcm;
    const char* codec;
    double rate;
    uint8_t channels;
    // Bits as stored, not as used: the 20-bit LPCM row expects 24, because its samples take 3
    // bytes.
    uint32_t bits;
    uint32_t skip;
    // The WAVE rows expect the length of their sample data here, and the other framings expect 0.
    uint64_t payload;
    bool framingHeader;
  } cases[] = {
      {"WAVE", Concat({pcmtest::WaveHeader({}, 400), Pattern(400)}), false, "sowt", 48000, 2, 16, 44, 400, false},
      {"WAVE under Sony PCM stays sowt", Concat({pcmtest::WaveHeader({}, 400), Pattern(400)}), true, "sowt", 48000, 2,
       16, 44, 400, false},
      {"WAVE with LIST after junk", Concat({Bytes{1, 2, 3}, pcmtest::WaveHeader(list, 600), Pattern(600)}), false,
       "sowt", 96000, 2, 24, 3 + 44 + 34, 600, false},
      {"LPCM 20-bit in 3 bytes", Concat({Bytes{'L', 'P', 'C', 'M', 0x3D, 0, 0}, Pattern(90)}), false, "lpcm", 96000, 8,
       24, 7, 0, false},
      {"AES3", Concat({Bytes{'A', 'E', 'S', '3', 12, 0x01, 0, 0}, Pattern(90)}), false, "twos", 48000, 2, 16, 8, 0,
       true},
      {"DVD LPCM under Sony PCM", Concat({dvd, Pattern(90)}), true, "twos", 96000, 6, 16, 6, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamRecord record;
    PcmFraming framing;
    // A result of 1 means that the data was recognised and both the record and the framing are
    // filled in. The null argument is the message function, which these rows do without.
    ASSERT_EQ(mp4mux::SetupPcmRecordByDetection(c.data.data(), static_cast<uint32_t>(c.data.size()), c.sonyPcm,
                                                nullptr, record, &framing),
              1);
    const mp4_stream_info& info = record.info();
    EXPECT_EQ(Code(info.handler), "soun");
    EXPECT_EQ(Code(info.codec), c.codec);
    EXPECT_EQ(info.rate, c.rate);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.sample_size, c.bits);
    // PCM is described by its rate alone, so the period stays 0.
    EXPECT_EQ(info.frame_period, 0.0);
    EXPECT_EQ(framing.skip, c.skip);
    EXPECT_EQ(framing.payload, c.payload);
    EXPECT_EQ(framing.framing_header, c.framingHeader);
  }
}

TEST(PcmStreamSetup, OtherDataWaitsOrIsNoPcm) {
  // The complete header has 44 bytes and the call below passes 40 of them, so the answer is to
  // wait for more data and not 0, which would rule PCM out.
  const Bytes wave = pcmtest::WaveHeader({}, 400);
  StreamRecord record;
  PcmFraming framing;
  // A header cut at the end of the data may still complete.
  EXPECT_EQ(mp4mux::SetupPcmRecordByDetection(wave.data(), 40, false, nullptr, record, &framing), mp4mux::kStreamNotSettled);
  // DVD LPCM headers are taken under Sony PCM only: other data passes their few checks.
  const Bytes dvd = Concat({Bytes{1, 0, 4, 0x00, 0x01, 0x80}, Pattern(90)});
  EXPECT_EQ(mp4mux::SetupPcmRecordByDetection(dvd.data(), static_cast<uint32_t>(dvd.size()), false, nullptr, record,
                                              &framing),
            0);
  // Data that is turned down leaves the record without a codec.
  EXPECT_EQ(record.info().codec, 0u);
  // 24-bit DVD LPCM groups its samples in pairs: no plain big-endian PCM.
  const Bytes dvd24 = Concat({Bytes{1, 0, 4, 0x00, 0x81, 0x80}, Pattern(90)});
  // Sony PCM is on in this call, so the refusal comes from the sample size and not from the
  // setting.
  EXPECT_EQ(mp4mux::SetupPcmRecordByDetection(dvd24.data(), static_cast<uint32_t>(dvd24.size()), true, nullptr, record,
                                              &framing),
            0);

  // Tag 3 is floating-point WAVE. The file is recognised but cannot be stored, which has a status
  // of its own and a message, unlike data that is simply not PCM.
  pcmtest::WaveSpec floats;
  floats.tag = 3;
  floats.bits = 32;
  const Bytes data = Concat({pcmtest::WaveHeader(floats, 64), Pattern(64)});
  // The captured messages are shared between tests, and the comparison below is with the whole
  // list, so leftovers would break it.
  testsupport::CapturedMessages().clear();
  EXPECT_EQ(mp4mux::SetupPcmRecordByDetection(data.data(), static_cast<uint32_t>(data.size()), false,
                                              testsupport::CaptureMessage, record, &framing),
            mp4mux::kStreamNotSupported);
  EXPECT_EQ(testsupport::CapturedMessages(),
            std::vector<std::string>{"WAVE format tag 0x0003 is not integer PCM of 16 or 24 bits\n"});
}

// A missing rate, channel count or sample size is refused with -28, as are sizes of 8 and 32 bits.
// A size of 20 bits is accepted and recorded as 24. Refused rows do not compare the recorded size,
// so their 0 is only a filler.
TEST(PcmStreamSetup, HostRecordsNeedRateChannelsAndBits) {
  struct Case {
    double rate;
    uint8_t channels;
    uint32_t bits;
    int32_t status;
    uint32_t recorded;  // bits per sample as recorded
  } cases[] = {
      {48000, 2, 16, 0, 16}, {96000, 6, 24, 0, 24}, {48000, 2, 20, 0, 24}, {0, 2, 16, -28, 0},
      {48000, 0, 16, -28, 0}, {48000, 2, 0, -28, 0}, {48000, 2, 8, -28, 0}, {48000, 2, 32, -28, 0},
  };
  for (const Case& c : cases) {
    StreamRecord record;
    record.info().codec = 0x736F7774;  // "sowt"
    record.info().rate = c.rate;
    record.info().channels = c.channels;
    record.info().sample_size = c.bits;
    // The period starts out set, so that the check for 0 below shows it being cleared.
    record.info().frame_period = 1.0 / 48000;
    // The channel count is a uint8_t and would print as a character without the conversion to int.
    EXPECT_EQ(mp4mux::CompleteHostPcmRecord(record), c.status) << c.rate << " " << int{c.channels} << " " << c.bits;
    if (c.status == 0) {
      EXPECT_EQ(record.info().sample_size, c.recorded);
      EXPECT_EQ(record.info().frame_period, 0.0);
    }
  }
}

}  // namespace
