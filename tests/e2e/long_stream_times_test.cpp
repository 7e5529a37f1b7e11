// Ten minutes of NTSC video (30000/1001 with B-frames) and 48 kHz AAC, made by ffmpeg at test
// time: neither rate is a whole number of 100-ns units per frame, so times that lost a
// fraction per frame would be a millisecond off by the end. In plain and fragmented output
// the last picture and the last audio frame are presented at their exact times, and the
// fragment runs add up to the exact durations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "e2e/aac_e2e_support.h"
#include "e2e/fragmented_walk.h"

namespace {

using oracle::ShellQuote;

constexpr int kSeconds = 600;

// A stream kind and its frame period: `period` ticks of `rate` Hz.
struct Kind {
  const char* select;  // ffprobe's stream specifier
  uint32_t track_id;   // the host numbers tracks in input order
  double period;
  double rate;
};
const Kind kVideo{"v", 1, 1001, 30000};
const Kind kAudio{"a", 2, 1024, 48000};

class LongStreamTimes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!oracle::ToolsAvailable()) return;
    dir_ = std::make_unique<oracle::TempDir>();
    const std::string ffmpeg = "ffmpeg -nostdin -v error -y -f lavfi -i ";
    const std::string limit = " -t " + std::to_string(kSeconds);
    video_ = dir_->File("ntsc.264");
    audio_ = dir_->File("48k.adts");
    made_ = oracle::RunCommand(ffmpeg + "color=black:size=16x16:rate=30000/1001" + limit +
                                   " -c:v libx264 -preset ultrafast -bf 2 -g 300 -f h264 " + ShellQuote(video_),
                               nullptr, nullptr) == 0 &&
            oracle::RunCommand(ffmpeg + "anullsrc=r=48000:cl=mono" + limit + " -c:a aac -b:a 8k -f adts " +
                                   ShellQuote(audio_),
                               nullptr, nullptr) == 0;
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    REQUIRE_ORACLE();
    ASSERT_TRUE(made_) << "ffmpeg could not make the input streams";
  }

  // Muxes both streams with the host options; the output's path.
  static std::string Mux(const std::string& options) {
    const std::string out = dir_->File(options.empty() ? "plain.mp4" : "fragmented.mp4");
    EXPECT_EQ(aace2e::RunHost(options + " -o " + ShellQuote(out) + " " + ShellQuote(video_) + " " + ShellQuote(audio_)),
              0);
    return out;
  }

  static const std::string& SourceOf(const Kind& kind) { return kind.track_id == kVideo.track_id ? video_ : audio_; }

  static int64_t PacketCount(const std::string& file, const Kind& kind) {
    const std::string count = "-count_packets -show_entries stream=nb_read_packets -of csv=p=0";
    return std::stoll(aace2e::Ffprobe(count + " -select_streams " + kind.select, file));
  }

  static std::unique_ptr<oracle::TempDir> dir_;
  static std::string video_, audio_;
  static bool made_;
};

std::unique_ptr<oracle::TempDir> LongStreamTimes::dir_;
std::string LongStreamTimes::video_, LongStreamTimes::audio_;
bool LongStreamTimes::made_ = false;

TEST_F(LongStreamTimes, LastPresentationTimesAreExact) {
  for (const std::string& options : {std::string(), std::string("--fragmented")}) {
    SCOPED_TRACE(options.empty() ? "plain" : options);
    const std::string out = Mux(options);
    std::string err;
    EXPECT_EQ(oracle::RunCommand("ffprobe -v warning " + ShellQuote(out), nullptr, &err), 0);
    // One 'sdtp' per track fragment is legal; ffmpeg keeps one per track and says so.
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_NE(line.find("Duplicated SDTP atom"), std::string::npos) << line;
    }
    for (const Kind& kind : {kVideo, kAudio}) {
      SCOPED_TRACE(kind.select);
      const std::string stream = "-select_streams " + std::string(kind.select);
      const int64_t frames = PacketCount(out, kind);
      EXPECT_EQ(frames, PacketCount(SourceOf(kind), kind));
      double num = 0, den = 0;
      ASSERT_EQ(std::sscanf(aace2e::Ffprobe(stream + " -show_entries stream=time_base -of csv=p=0", out).c_str(),
                            "%lf/%lf", &num, &den),
                2);
      // Presentation order: the first and the last picture by time.
      std::istringstream pts(aace2e::Ffprobe(stream + " -show_entries packet=pts -of csv=p=0", out));
      int64_t first = INT64_MAX, last = INT64_MIN;
      for (int64_t t; pts >> t;) {
        first = std::min(first, t);
        last = std::max(last, t);
      }
      // The exact time of frames - 1 frame periods, in ticks of the track's timescale.
      const double exact = static_cast<double>(frames - 1) * kind.period / kind.rate * den / num;
      EXPECT_NEAR(static_cast<double>(last - first), exact, 1.0) << "timescale " << den / num;
    }
  }
}

TEST_F(LongStreamTimes, FragmentRunsAddUpToTheExactDurations) {
  const fragtest::File file = fragtest::Walk(oracle::ReadFile(Mux("--fragmented")));
  std::map<uint32_t, int64_t> durations, samples;
  for (const fragtest::Fragment& fragment : file.fragments) {
    for (const mp4box::TrackRunEntry& sample : fragment.samples) {
      durations[fragment.track_id] += sample.duration;
      ++samples[fragment.track_id];
    }
  }
  for (const Kind& kind : {kVideo, kAudio}) {
    SCOPED_TRACE(kind.select);
    EXPECT_EQ(samples[kind.track_id], PacketCount(SourceOf(kind), kind));
    // Fragmented output counts 100-ns units: the exact total of all frames, rounded once.
    const double exact = static_cast<double>(samples[kind.track_id]) * kind.period / kind.rate * 1e7;
    EXPECT_EQ(durations[kind.track_id], std::llround(exact));
  }
}

}  // namespace
