// JPEG 2000 stream records: raw codestreams ("jp2c") and JP2 files ("mjpg", variant 1) from
// their first bytes, with the picture size of SIZ and the rate of the input video timescale
// setting; the refusals of PSP mode; data that may still become such a stream.
#include <gtest/gtest.h>

#include "mux/engine/jpeg2000_stream_setup.h"
#include "tests/spl/jpeg2000/codestream_builder.h"

namespace {

using j2ktest::Bytes;
using mp4mux::StreamRecord;

int32_t Detect(const Bytes& data, double timescale, bool psp, StreamRecord& record) {
  return mp4mux::SetupJpeg2000RecordByDetection(data.data(), static_cast<uint32_t>(data.size()), timescale, psp,
                                                record);
}

TEST(Jpeg2000StreamSetup, DetectedRecords) {
  struct Row {
    const char* fixture;
    uint32_t codec;
    uint32_t variant;
    double timescale;
    double rate;
  } rows[] = {
      {"jpeg2000_160x120.j2k", 0x6A703263, 0, 0, 25},   // "jp2c"
      {"jpeg2000_openjpeg.j2k", 0x6A703263, 0, 30, 30},
      {"jpeg2000_160x120.jp2", 0x6D6A7067, 1, 0, 25},   // "mjpg"
      {"jpeg2000_160x120.jp2", 0x6D6A7067, 1, 50, 50},
  };
  for (const Row& row : rows) {
    StreamRecord record;
    ASSERT_EQ(1, Detect(j2ktest::ReadFixture(row.fixture), row.timescale, false, record)) << row.fixture;
    const mp4_stream_info& info = record.info();
    EXPECT_EQ(0x76696465u, info.handler);  // 'vide'
    EXPECT_EQ(row.codec, info.codec);
    EXPECT_EQ(row.variant, info.variant);
    EXPECT_EQ(160u, info.width);
    EXPECT_EQ(120u, info.height);
    EXPECT_EQ(row.rate, info.rate);
    EXPECT_DOUBLE_EQ(1.0 / row.rate, info.frame_period);
  }
  StreamRecord none;
  EXPECT_EQ(0, Detect(j2ktest::ReadFixture("h264_bframes.264"), 0, false, none));
}

TEST(Jpeg2000StreamSetup, PspRefusesBoth) {
  StreamRecord record;
  EXPECT_EQ(-25, Detect(j2ktest::ReadFixture("jpeg2000_160x120.j2k"), 0, true, record));
  EXPECT_EQ(-28, Detect(j2ktest::ReadFixture("jpeg2000_160x120.jp2"), 0, true, record));
}

TEST(Jpeg2000StreamSetup, DataThatMayStillBecomeAStream) {
  const Bytes codestream = j2ktest::Codestream();
  const Bytes file = j2ktest::Jp2File(codestream);
  struct Row {
    Bytes data;
    bool may;
  } rows[] = {
      {Bytes(codestream.begin(), codestream.begin() + 1), true},
      {Bytes(codestream.begin(), codestream.begin() + 3), true},
      {Bytes(codestream.begin(), codestream.begin() + 60), true},
      {Bytes(file.begin(), file.begin() + 5), true},
      {Bytes(file.begin(), file.begin() + 40), true},
      {{0xFF, 0x4F, 0xFF, 0x52}, false},
      {{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x21}, false},
      {{}, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.may, mp4mux::MayBecomeJpeg2000(row.data.data(), static_cast<uint32_t>(row.data.size())))
        << row.data.size();
  }
}

TEST(Jpeg2000StreamSetup, HostRecordsGetARate) {
  struct Row {
    double rate, period, timescale;
    double expectedRate, expectedPeriod;
  } rows[] = {
      {24, 0, 0, 24, 0},              // the host's rate stays, and so does its period
      {0, 0.04, 0, 25, 0.04},         // from the period
      {0, 0, 0, 25, 0.04},            // the default
      {0, 0, 50, 50, 0.02},           // the input video timescale setting
  };
  for (const Row& row : rows) {
    mp4_stream_info info{};
    info.rate = row.rate;
    info.frame_period = row.period;
    mp4mux::CompleteHostJpeg2000Record(row.timescale, info);
    EXPECT_DOUBLE_EQ(row.expectedRate, info.rate);
    EXPECT_DOUBLE_EQ(row.expectedPeriod, info.frame_period);
  }
}

}  // namespace
