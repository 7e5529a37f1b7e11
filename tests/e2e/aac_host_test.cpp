// End to end: raw AAC access units pushed by a host under its own stream record ("aac ",
// rate, channels, variant 2) decode as the ADTS stream they were cut from, and the record's
// rate chooses the sampling index of the 'esds'.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"
#include "mp4mux.h"
#include "e2e/host_push.h"

namespace {

// The raw data blocks of a CRC-less ADTS stream, in order.
std::vector<std::string> RawBlocks(const std::string& adts) {
  std::vector<std::string> blocks;
  for (const std::string& frame : aace2e::AdtsFrames(adts)) blocks.push_back(frame.substr(7));
  return blocks;
}

// Pushes the blocks under a host record, each with its start and stop time; true when every
// push and the finish succeeded.
bool PushRawBlocks(const std::vector<std::string>& blocks, double rate, uint8_t channels, const std::string& out) {
  mp4_stream_info record{};
  record.handler = 0x736F756E;  // 'soun'
  record.codec = 0x61616320;    // "aac "
  record.variant = 2;
  record.rate = rate;
  record.channels = channels;
  const int64_t duration = static_cast<int64_t>(1024 * 10000000.0 / rate);
  std::vector<mp4_time_record> times;
  for (size_t i = 0; i < blocks.size(); ++i) {
    times.push_back({static_cast<int64_t>(i) * duration, static_cast<int64_t>(i + 1) * duration});
  }
  return e2ehost::PushUnderRecord(record, 0, blocks, &times, out);
}

TEST(AacHostRecord, RawBlocksDecodeAsTheirSource) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string source = oracle::FixturePath("aac_lc.adts");
  const std::vector<std::string> blocks = RawBlocks(oracle::ReadFile(source));
  ASSERT_GT(blocks.size(), 100u);
  const std::string out = dir.File("raw.mp4");
  ASSERT_TRUE(PushRawBlocks(blocks, 48000, 2, out));
  std::string err;
  oracle::RunCommand("ffprobe -v warning " + oracle::ShellQuote(out), nullptr, &err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(source));
  EXPECT_EQ(aace2e::Hex(aace2e::ReadAudioEntry(oracle::ReadFile(out)).decoderSpecificInfo), "11 90");
}

TEST(AacHostRecord, RatesWithoutAnIndexAreWrittenExplicitly) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::vector<std::string> blocks = RawBlocks(oracle::ReadFile(oracle::FixturePath("aac_lc.adts")));
  const struct {
    double rate;
    const char* decoderSpecificInfo;
  } cases[] = {{7350, "16 10"}, {50000, "17 80 61 A8 10"}};
  for (const auto& c : cases) {
    const std::string out = dir.File("rate.mp4");
    ASSERT_TRUE(PushRawBlocks(blocks, c.rate, 2, out)) << c.rate;
    EXPECT_EQ(aace2e::Hex(aace2e::ReadAudioEntry(oracle::ReadFile(out)).decoderSpecificInfo), c.decoderSpecificInfo);
    // ffmpeg's decoder takes no explicit rate (index 15), so only the indexed one is probed.
    if (c.rate == 7350) {
      EXPECT_EQ(aace2e::Ffprobe("-select_streams a:0 -show_entries stream=sample_rate -of csv=p=0", out), "7350\n");
    }
  }
}

}  // namespace
