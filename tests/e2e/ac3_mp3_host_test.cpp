// End to end: AC-3 and MPEG audio frames pushed one per push under a host's stream record
// decode as the files they were cut from (an AC-3 record without a sync frame is refused:
// refusals_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"
#include "mp4mux.h"
#include "support/memory_bufstream.h"

namespace {

// The frames of a file, cut at the packet sizes ffprobe reads.
std::vector<std::string> Frames(const std::string& file) {
  const std::string bytes = oracle::ReadFile(file);
  std::vector<std::string> frames;
  size_t at = 0;
  for (const std::string& size : oracle::Lines(aace2e::Ffprobe("-show_entries packet=size -of csv=p=0", file))) {
    frames.push_back(bytes.substr(at, std::stoul(size)));
    at += std::stoul(size);
  }
  return frames;
}

// Pushes the frames under `record`, one per push without times; the first failing status, 0
// when every push and the finish succeeded.
int32_t PushFrames(const std::vector<std::string>& frames, mp4_stream_info record, const std::string& out) {
  mp4_m_settings settings;
  mp4MuxDefaults(&settings, 0);
  MuxHandle* h = mp4MuxNew(nullptr, &settings);
  if (!h) return -1;
  testsupport::MemoryBufstream pushed;
  pushed.stream()->owner = &pushed;
  int32_t status = mp4MuxAddStream(h, nullptr, pushed.stream());
  if (status == 0) status = mp4MuxInitFile(h, 0, out.c_str());
  bufstream_tt* bs = pushed.stream();
  if (status == 0) status = bs->aux_request(bs, 0, MP4MUX_PUSH_STREAM_INFO, &record, sizeof record);
  for (size_t i = 0; status == 0 && i < frames.size(); ++i) {
    mp4_data_record piece{reinterpret_cast<const uint8_t*>(frames[i].data()), static_cast<uint32_t>(frames[i].size()),
                          nullptr, 0};
    status = bs->aux_request(bs, 0, MP4MUX_PUSH_SAMPLE, &piece, sizeof piece);
  }
  const int32_t done = mp4MuxDone(h, status == 0 ? 0 : 1);
  mp4MuxFree(h);
  return status != 0 ? status : done;
}

mp4_stream_info SoundRecord(const char* codec, double rate, uint8_t channels) {
  mp4_stream_info record{};
  record.handler = 0x736F756E;  // 'soun'
  record.codec = static_cast<uint32_t>(codec[0]) << 24 | static_cast<uint32_t>(codec[1]) << 16 |
                 static_cast<uint32_t>(codec[2]) << 8 | static_cast<uint32_t>(codec[3]);
  record.rate = rate;
  record.channels = channels;
  return record;
}

TEST(CompressedAudioHostRecord, FramesPushedOneByOneDecodeAsTheirFile) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  struct Case {
    const char* fixture;
    const char* codec;
    double rate;
    uint8_t channels;
    bool frameAsConfiguration;
  } cases[] = {{"ac3_48000_5_1.ac3", "ac-3", 48000, 6, true},
               {"eac3_48000_stereo.eac3", "ec-3", 48000, 2, true},
               {"mp3_44100_cbr.mp3", "mp3 ", 44100, 2, false},
               {"mp3_44100_vbr.mp3", "mp3 ", 44100, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string source = oracle::FixturePath(c.fixture);
    const std::vector<std::string> frames = Frames(source);
    ASSERT_GT(frames.size(), 20u);
    mp4_stream_info record = SoundRecord(c.codec, c.rate, c.channels);
    if (c.frameAsConfiguration) {
      record.configuration = frames[0].data();
      record.configuration_size = static_cast<uint32_t>(frames[0].size());
    }
    const std::string out = dir.File("pushed.mp4");
    ASSERT_EQ(PushFrames(frames, record, out), 0);
    std::string err;
    oracle::RunCommand("ffprobe -v warning " + oracle::ShellQuote(out), nullptr, &err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(source));
  }
}

}  // namespace
