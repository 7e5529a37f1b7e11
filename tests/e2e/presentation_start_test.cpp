// End to end: every track of every output mode starts at 0. Video with reordered pictures is
// started at its first presented picture by one edit, as fragmented output does; video in
// decode order needs none and plain output writes none. The movie lasts as long as its
// longest track, and the tracks decode as their sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"
#include "e2e/fragmented_walk.h"
#include "e2e/oracle.h"

namespace {

using oracle::Lines;
using oracle::ShellQuote;

constexpr const char* kAudio = "aac_lc.adts";

// The committed H.264 fixtures: with reordered pictures, then in decode order.
const char* const kVideos[] = {
    "h264_bframes.264",   "h264_slices.264",         "h264_open_gop.264",  "h264_mbaff.264",
    "h264_aud_hrd.264",   "h264_422_10.264",         "h264_444_sar.264",   "h264_aud_fp.264",
    "h264_mbaff_hrd.264", "fragmented_pyramid.h264", "h264_nobframes.264", "h264_intra_refresh.264",
    "fragmented_intra.h264",
};

struct Mode {
  const char* name;
  const char* options;
  bool fragmented;
};

const Mode kModes[] = {
    {"plain", "", false},
    {"moov_first", "--moov-first", false},
    {"3gp", "-p 1", false},
    {"fragmented", "--fragmented", true},
};

double Number(const std::string& text) { return std::atof(text.c_str()); }

// What the sources say about themselves.
struct VideoSource {
  std::string path;
  std::vector<std::string> hashes;  // decoded frames
  std::string packets;              // nb_read_packets
  double frame = 0;                 // frame period, seconds
  double seconds = 0;               // presentation length
  bool reordered = false;
};

struct AudioSource {
  std::string path;
  std::string md5;
  std::string packets;
  double seconds = 0;
};

VideoSource ProbeVideo(const std::string& name) {
  VideoSource s;
  s.path = oracle::FixturePath(name);
  s.hashes = oracle::VideoHashes(s.path, true);
  const std::vector<std::string> info = Lines(aace2e::Ffprobe(
      "-f h264 -count_packets -show_entries stream=has_b_frames,avg_frame_rate,nb_read_packets -of csv=p=0", s.path));
  double numerator = 0, denominator = 0;
  int b_frames = 0;
  char packets[32] = "";
  if (info.size() == 1 &&
      std::sscanf(info[0].c_str(), "%d,%lf/%lf,%31s", &b_frames, &numerator, &denominator, packets) == 4 &&
      numerator > 0) {
    s.frame = denominator / numerator;
  }
  s.packets = packets;
  s.reordered = b_frames > 0;
  s.seconds = static_cast<double>(s.hashes.size()) * s.frame;
  return s;
}

AudioSource ProbeAudio(const std::string& name) {
  AudioSource s;
  s.path = oracle::FixturePath(name);
  s.md5 = oracle::AudioMd5(s.path);
  const std::vector<std::string> info =
      Lines(aace2e::Ffprobe("-count_packets -show_entries stream=sample_rate,nb_read_packets -of csv=p=0", s.path));
  if (info.size() == 1) {
    const size_t comma = info[0].find(',');
    s.packets = info[0].substr(comma + 1);
    s.seconds = Number(s.packets) * 1024 / Number(info[0].substr(0, comma));  // 1024 samples a frame
  }
  return s;
}

struct Case {
  const char* video;
  Mode mode;
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const char* video : kVideos) {
    for (const Mode& mode : kModes) cases.push_back({video, mode});
  }
  return cases;
}

class PresentationStart : public ::testing::TestWithParam<Case> {};

TEST_P(PresentationStart, EveryTrackStartsAtZeroAndDecodesAsItsSource) {
  REQUIRE_ORACLE();
  const Case& c = GetParam();
  const VideoSource video = ProbeVideo(c.video);
  const AudioSource audio = ProbeAudio(kAudio);
  ASSERT_FALSE(video.hashes.empty());
  ASSERT_GT(video.frame, 0);
  ASSERT_FALSE(audio.md5.empty());
  ASSERT_GT(audio.seconds, 0);
  oracle::TempDir dir;
  for (const bool with_audio : {false, true}) {
    SCOPED_TRACE(with_audio ? "with audio" : "alone");
    const std::string out = dir.File(with_audio ? "av.mp4" : "v.mp4");
    std::string inputs = ShellQuote(video.path);
    if (with_audio) inputs += " " + ShellQuote(audio.path);
    ASSERT_EQ(aace2e::RunHost(std::string(c.mode.options) + " -o " + ShellQuote(out) + " " + inputs), 0);

    const oracle::ProbeResult probe = oracle::ProbeClean(out);
    EXPECT_EQ(probe.exit_code, 0);
    for (const std::string& line : Lines(probe.diagnostics)) {
      // Fragmented output has one 'sdtp' per track fragment; ffmpeg keeps one and says so.
      EXPECT_TRUE(c.mode.fragmented && line.find("Duplicated SDTP atom") != std::string::npos) << line;
    }
    const std::vector<std::string> starts = Lines(aace2e::Ffprobe("-show_entries stream=start_time -of csv=p=0", out));
    EXPECT_EQ(starts, std::vector<std::string>(with_audio ? 2 : 1, "0.000000"));
    const double longest = with_audio ? std::max(video.seconds, audio.seconds) : video.seconds;
    EXPECT_NEAR(Number(aace2e::Ffprobe("-show_entries format=duration -of csv=p=0", out)), longest, video.frame);

    EXPECT_EQ(oracle::VideoHashes(out), video.hashes);
    const std::string count = "-count_packets -show_entries stream=nb_read_packets -of csv=p=0 -select_streams ";
    EXPECT_EQ(Lines(aace2e::Ffprobe(count + "v", out)), std::vector<std::string>{video.packets});
    if (with_audio) {
      EXPECT_EQ(oracle::AudioMd5(out), audio.md5);
      EXPECT_EQ(Lines(aace2e::Ffprobe(count + "a", out)), std::vector<std::string>{audio.packets});
    }

    // Plain output edits reordered video once, from its composition delay, and leaves video
    // in decode order (and audio) without an edit: those files keep their bytes.
    if (c.mode.fragmented) continue;
    const std::string bytes = oracle::ReadFile(out);
    std::map<uint32_t, std::vector<mp4box::MP4EditEntry>> edits;
    for (const enginetest::Box& top : enginetest::WalkBoxes(bytes, 0, bytes.size())) {
      if (top.type != "moov") continue;
      for (const enginetest::Box& trak : enginetest::WalkBoxes(bytes, top.offset + top.header, top.offset + top.size)) {
        if (trak.type == "trak") fragtest::ReadEdits(bytes, trak, &edits);
      }
    }
    if (!video.reordered) {
      EXPECT_TRUE(edits.empty());
      continue;
    }
    ASSERT_EQ(edits.size(), 1u);
    ASSERT_EQ(edits.count(1), 1u) << "the video track";
    ASSERT_EQ(edits[1].size(), 1u);
    EXPECT_GT(edits[1][0].mediaTime, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PresentationStart, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           const std::string video = info.param.video;
                           return video.substr(0, video.find('.')) + "_" + info.param.mode.name;
                         });

}  // namespace
