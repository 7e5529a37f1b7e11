// End to end under time control (buffering mode 1): H.264 and ADTS audio pushed by a host
// with time records, the audio with a gap and jitter. The audio comes out gapless, both
// tracks decode as their sources, and they end together; even times come out as they would
// without time control.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"
#include "mp4mux.h"
#include "support/captured_messages.h"
#include "support/memory_bufstream.h"

namespace {

using oracle::ShellQuote;

constexpr int64_t kSecond = 10000000;
constexpr size_t kAudioFrames = 140;  // about as long as the video's 3 s
constexpr int64_t kVideoDuration = 3 * kSecond;

struct Schedule {
  bool gap = true;       // one frame of audio missing in time at 2 s
  bool jitter = true;    // ±1 ms on every audio time
  uint32_t seed = 1;
};

struct Pushed {
  std::vector<std::string> audio;  // the frames pushed
  std::vector<mp4_time_record> times;
};

Pushed AudioWithTimes(const Schedule& schedule) {
  Pushed pushed;
  std::vector<std::string> frames = aace2e::AdtsFrames(oracle::ReadFile(oracle::FixturePath("aac_lc.adts")));
  frames.resize(std::min(frames.size(), kAudioFrames));
  std::mt19937 random(schedule.seed);
  for (size_t i = 0; i < frames.size(); ++i) {
    const int64_t start = static_cast<int64_t>(i) * 1024 * kSecond / 48000;
    const int64_t stop = static_cast<int64_t>(i + 1) * 1024 * kSecond / 48000;
    int64_t shift = schedule.gap && start >= 2 * kSecond ? 1024 * kSecond / 48000 : 0;
    // The first frame stays at 0: an earlier one would be pre-roll, and dropped.
    if (schedule.jitter && i > 0) shift += static_cast<int64_t>(random() % 20001) - 10000;
    pushed.times.push_back({start + shift, stop + shift});
  }
  pushed.audio = frames;
  return pushed;
}

// The library's error lines of the last run, one a line.
std::string Errors() {
  std::string lines;
  for (const std::string& line : testsupport::CapturedMessages()) lines += line + "\n";
  return lines;
}

// Sends the library's error lines to the captured messages.
void* ErrorCollector(const char* name) {
  return std::string(name) == "err_printf" ? reinterpret_cast<void*>(testsupport::CaptureMessage) : nullptr;
}

// Pushes the video without times (its parser's clock times it evenly) and the audio frames
// with theirs under a stream record, interleaved by time, in pieces of at most `pieceSize`
// bytes (a frame's time goes with its first piece; the video's first piece holds at least
// 4 KiB); the file's bytes, or "" when a step failed.
std::string MuxPushed(const Pushed& pushed, const std::string& video, bool fragmented, const std::string& out,
                      size_t pieceSize = 4096) {
  mp4_m_settings settings;
  mp4MuxDefaults(&settings, 0);
  settings.buffering_mode = 1;
  settings.fragmented = fragmented ? 1 : 0;
  testsupport::CapturedMessages().clear();
  MuxHandle* h = mp4MuxNew(ErrorCollector, &settings);
  if (!h) return "";
  testsupport::MemoryBufstream videoInput, audioInput;
  videoInput.stream()->owner = &videoInput;
  audioInput.stream()->owner = &audioInput;
  bool ok = mp4MuxAddStream(h, nullptr, videoInput.stream()) == 0 &&
            mp4MuxAddStream(h, nullptr, audioInput.stream()) == 0 && mp4MuxInitFile(h, 0, out.c_str()) == 0;
  mp4_stream_info record{};
  record.handler = 0x736F756E;  // 'soun'
  record.codec = 0x61616320;    // "aac "
  record.variant = 1;           // ADTS, however small the first push
  record.rate = 48000;
  record.channels = 2;
  record.frame_period = 1024 / 48000.0;
  bufstream_tt* audioStream = audioInput.stream();
  ok = ok && audioStream->aux_request(audioStream, 0, MP4MUX_PUSH_STREAM_INFO, &record, sizeof record) == 0;
  auto push = [&ok](bufstream_tt* bs, const char* data, size_t size, const mp4_time_record* time) {
    mp4_data_record piece{reinterpret_cast<const uint8_t*>(data), static_cast<uint32_t>(size), time,
                          time ? MP4MUX_TIME_KIND_100NS : 0u};
    ok = ok && bs->aux_request(bs, 0, MP4MUX_PUSH_SAMPLE, &piece, sizeof piece) == 0;
  };
  size_t videoAt = 0, frame = 0;
  while (ok && (videoAt < video.size() || frame < pushed.audio.size())) {
    const int64_t videoTime = static_cast<int64_t>(videoAt * static_cast<double>(kVideoDuration) / video.size());
    if (frame < pushed.audio.size() && (videoAt >= video.size() || pushed.times[frame].start <= videoTime)) {
      const std::string& bytes = pushed.audio[frame];
      for (size_t at = 0; at < bytes.size(); at += pieceSize) {
        push(audioInput.stream(), bytes.data() + at, std::min(pieceSize, bytes.size() - at),
             at == 0 ? &pushed.times[frame] : nullptr);
      }
      ++frame;
    } else {
      // Detection of pushed H.264 wants its first push to hold the parameter sets.
      const size_t n = std::min(videoAt == 0 ? std::max<size_t>(pieceSize, 4096) : pieceSize, video.size() - videoAt);
      push(videoInput.stream(), video.data() + videoAt, n, nullptr);
      videoAt += n;
    }
  }
  ok = mp4MuxDone(h, ok ? 0 : 1) == 0 && ok;
  mp4MuxFree(h);
  return ok ? oracle::ReadFile(out) : "";
}

// One track's packets: pts and duration, in seconds ("_time") or in ticks ("").
struct Packet {
  double pts;
  double duration;
};

std::vector<Packet> Packets(const std::string& file, const char* stream, const std::string& unit) {
  std::istringstream lines(aace2e::Ffprobe(std::string("-select_streams ") + stream + " -show_entries packet=pts" +
                                               unit + ",duration" + unit + " -of csv=p=0",
                                           file));
  std::vector<Packet> packets;
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    packets.push_back({std::atof(line.substr(0, comma).c_str()), std::atof(line.substr(comma + 1).c_str())});
  }
  return packets;
}

class TimeControlPushed : public ::testing::TestWithParam<bool> {};

TEST_P(TimeControlPushed, AudioComesOutGaplessAndInStepWithVideo) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string videoPath = oracle::FixturePath("h264_bframes.264");
  const Pushed pushed = AudioWithTimes(Schedule());
  std::string audioSource;
  for (const std::string& frame : pushed.audio) audioSource += frame;
  const std::string audioPath = dir.File("audio.adts");
  ASSERT_TRUE(oracle::WriteFile(audioPath, audioSource));
  const std::string out = dir.File("tc.mp4");
  ASSERT_FALSE(MuxPushed(pushed, oracle::ReadFile(videoPath), GetParam(), out).empty()) << Errors();

  const auto probe = oracle::ProbeClean(out);
  EXPECT_EQ(probe.exit_code, 0);
  // One 'sdtp' per track fragment is legal; ffmpeg keeps one per track and says so.
  std::istringstream diagnostics(probe.diagnostics);
  for (std::string line; std::getline(diagnostics, line);) {
    if (!line.empty()) {
      EXPECT_TRUE(GetParam() && line.find("Duplicated SDTP atom") != std::string::npos) << line;
    }
  }
  EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(videoPath, true));
  EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(audioPath));
  const std::vector<Packet> audio = Packets(out, "a:0", "");
  ASSERT_EQ(audio.size(), pushed.audio.size());
  // ffprobe gives the packets of a fragment one duration, off by a tick from the run's own.
  const double slack = GetParam() ? 1 : 0;
  for (size_t i = 1; i < audio.size(); ++i) EXPECT_NEAR(audio[i].pts, audio[i - 1].pts + audio[i - 1].duration, slack) << i;
  const std::vector<Packet> video = Packets(out, "v:0", "_time");
  ASSERT_EQ(video.size(), 75u);
  double videoEnd = 0;
  for (const Packet& p : video) videoEnd = std::max(videoEnd, p.pts + p.duration);
  const std::vector<Packet> sound = Packets(out, "a:0", "_time");
  const double audioEnd = sound.back().pts + sound.back().duration;
  EXPECT_NEAR(videoEnd, audioEnd, 0.04);
  // The gap came out of the video too.
  EXPECT_LT(videoEnd, 3.0 - 0.015);
}

INSTANTIATE_TEST_SUITE_P(Output, TimeControlPushed, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Fragmented" : "Plain"; });

// Evenly timed inputs come out of the sample host with the same packets with and without
// time control.
TEST(TimeControlHost, EvenTimesAreKept) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string inputs =
      ShellQuote(oracle::FixturePath("h264_bframes.264")) + " " + ShellQuote(oracle::FixturePath("aac_lc.adts"));
  for (const char* mode : {"", "--fragmented "}) {
    SCOPED_TRACE(mode);
    const std::string plain = dir.File("plain.mp4"), controlled = dir.File("controlled.mp4");
    ASSERT_EQ(aace2e::RunHost(std::string(mode) + "-o " + ShellQuote(plain) + " " + inputs), 0);
    ASSERT_EQ(aace2e::RunHost(std::string(mode) + "--time-control -o " + ShellQuote(controlled) + " " + inputs), 0);
    const char* packets = "-show_entries packet=stream_index,pts,dts,duration,size -of csv=p=0";
    EXPECT_EQ(aace2e::Ffprobe(packets, controlled), aace2e::Ffprobe(packets, plain));
    EXPECT_EQ(oracle::VideoHashes(controlled), oracle::VideoHashes(plain));
    EXPECT_EQ(oracle::AudioMd5(controlled), oracle::AudioMd5(plain));
  }
}

// The pieces the host pushes in change nothing: every sample keeps its bytes and times.
TEST(TimeControlPushedPieces, SizeOfThePiecesChangesNoSample) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  Schedule schedule;
  const Pushed pushed = AudioWithTimes(schedule);
  const std::string video = oracle::ReadFile(oracle::FixturePath("h264_bframes.264"));
  const char* packets = "-show_data_hash MD5 -show_entries packet=stream_index,pts,dts,duration,size,data_hash -of csv=p=0";
  std::string expected;
  for (size_t pieceSize : {size_t{4096}, size_t{1}, size_t{3}, size_t{7}, size_t{188}, size_t{65536}}) {
    SCOPED_TRACE(pieceSize);
    const std::string out = dir.File("pieces.mp4");
    ASSERT_FALSE(MuxPushed(pushed, video, false, out, pieceSize).empty()) << Errors();
    const std::string listed = aace2e::Ffprobe(packets, out);
    ASSERT_FALSE(listed.empty());
    if (expected.empty()) expected = listed;
    EXPECT_EQ(listed, expected);
  }
}

// Damaged times and bytes under time control: the run ends, whatever it reports, and most
// runs still write a file.
TEST(TimeControlPushedPieces, MutatedTimesAndBytesEndCleanly) {
  oracle::TempDir dir;
  const std::string source = oracle::ReadFile(oracle::FixturePath("h264_bframes.264")).substr(0, 40000);
  const Pushed clean = AudioWithTimes(Schedule());
  uint32_t written = 0;
  const uint32_t runs = 100;
  for (uint32_t seed = 1; seed <= runs; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    auto pick = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    Pushed pushed = clean;
    pushed.audio.resize(60);
    pushed.times.resize(60);
    const int64_t odd[] = {MP4MUX_NO_TIME, -1, 0, INT64_MIN, INT64_MAX - 1, int64_t{1} << 60, 20000000};
    for (mp4_time_record& time : pushed.times) {
      if (pick(8) == 0) time.start = odd[pick(7)];
      if (pick(8) == 0) time.stop = odd[pick(7)];
    }
    std::string video = source;
    for (uint32_t flips = pick(40); flips > 0; --flips) video[pick(static_cast<uint32_t>(video.size()))] ^= 1 << pick(8);
    for (std::string& frame : pushed.audio) {
      if (pick(10) == 0) frame[pick(static_cast<uint32_t>(frame.size()))] ^= 1 << pick(8);
    }
    if (pick(3) == 0) video.resize(pick(static_cast<uint32_t>(video.size())));
    if (pick(3) == 0) video.insert(pick(static_cast<uint32_t>(video.size()) + 1), std::string(pick(500), static_cast<char>(pick(256))));
    written += MuxPushed(pushed, video, pick(2) == 1, dir.File("mutated.mp4"), 1 + pick(8192)).empty() ? 0 : 1;
  }
  EXPECT_GT(written, runs / 2);
}

}  // namespace
