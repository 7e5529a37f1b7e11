// Fragmented files of the sample host against ffprobe/ffmpeg and against the plain file of the
// same inputs, and read back with the library's fragment boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/fragmented_walk.h"
#include "e2e/oracle.h"

namespace {

using oracle::Lines;

// The name becomes the suffix of the test name, so it must be unique and hold only letters, digits
// and underscores.
struct MuxCase {
  const char* name;
  const char* video;
  bool with_audio;
  const char* preset;  // extra host options
};

const MuxCase kCases[] = {
    {"pyramid", "fragmented_pyramid.h264", false, ""},
    {"pyramid_aac", "fragmented_pyramid.h264", true, ""},
    {"pyramid_aac_preset", "fragmented_pyramid.h264", true, "-p 25345"},
    {"nobframes_aac", "h264_nobframes.264", true, ""},
    {"intra_aac", "fragmented_intra.h264", true, ""},
    {"intra_preset", "fragmented_intra.h264", false, "-p 25345"},
};

// A failing command is recorded but does not end the test; the caller goes on with whatever was
// printed.
std::string Run(const std::string& command) {
  std::string out;
  EXPECT_EQ(oracle::RunCommand(command, &out, nullptr), 0) << command;
  return out;
}

// The streams text is pasted in unquoted, so it can carry several options, such as -count_packets
// with a stream selection.
std::string Probe(const std::string& file, const std::string& entries, const std::string& streams = "") {
  return Run("ffprobe -v error " + streams + " -show_entries " + entries + " -of csv=p=0 " + oracle::ShellQuote(file));
}

class FragmentedMux : public ::testing::TestWithParam<MuxCase> {
 protected:
  // Muxes the same inputs twice, so the plain file can serve as the reference for the fragmented
  // one. The preset goes to the fragmented run only. A failed assertion here keeps the test body
  // from running.
  void SetUp() override {
    REQUIRE_ORACLE();
    const MuxCase& c = GetParam();
    video_ = oracle::FixturePath(c.video);
    audio_ = oracle::FixturePath("aac_lc.adts");
    std::string inputs = oracle::ShellQuote(video_);
    if (c.with_audio) inputs += " " + oracle::ShellQuote(audio_);
    const std::string host = std::string(MP4MUX_BINARY_DIR) + "/mp4mux -q ";
    fragmented_ = dir_.File("f.mp4");
    plain_ = dir_.File("p.mp4");
    std::string err;
    ASSERT_EQ(oracle::RunCommand(host + "--fragmented " + c.preset + " -o " + oracle::ShellQuote(fragmented_) + " " + inputs,
                                 nullptr, &err), 0) << err;
    ASSERT_EQ(oracle::RunCommand(host + "-o " + oracle::ShellQuote(plain_) + " " + inputs, nullptr, &err), 0) << err;
  }

  oracle::TempDir dir_;
  std::string video_, audio_, fragmented_, plain_;
};

TEST_P(FragmentedMux, ProbesCleanAndDecodesLikeTheSources) {
  const oracle::ProbeResult probe = oracle::ProbeClean(fragmented_);
  EXPECT_EQ(probe.exit_code, 0);
  // One 'sdtp' per track fragment is legal; ffmpeg keeps one per track and says so.
  for (const std::string& line : Lines(probe.diagnostics)) {
    EXPECT_NE(line.find("Duplicated SDTP atom"), std::string::npos) << line;
  }
  const std::vector<std::string> hashes = oracle::VideoHashes(fragmented_);
  // Two failed decodes would both give an empty list and compare equal, so an empty result is
  // ruled out first.
  EXPECT_FALSE(hashes.empty());
  EXPECT_EQ(hashes, oracle::VideoHashes(video_, true));
  if (GetParam().with_audio) {
    const std::string md5 = oracle::AudioMd5(fragmented_);
    EXPECT_FALSE(md5.empty());
    EXPECT_EQ(md5, oracle::AudioMd5(audio_, "aac"));
  }
}

TEST_P(FragmentedMux, TimesAndSyncFlagsMatchThePlainFile) {
  const std::string video = "-select_streams v";
  EXPECT_EQ(Probe(fragmented_, "packet=flags", video), Probe(plain_, "packet=flags", video));
  const std::vector<std::string> f = Lines(Probe(fragmented_, "frame=pts_time", video));
  const std::vector<std::string> p = Lines(Probe(plain_, "frame=pts_time", video));
  ASSERT_EQ(f.size(), p.size());
  ASSERT_FALSE(f.empty());
  // Times are compared relative to the first frame, because the two files may start at different
  // points: 0.08 and 0.12 match 0 and 0.04, both 0.04 apart. The tolerance absorbs rounding of the
  // printed times.
  for (size_t i = 1; i < f.size(); ++i) {
    const double fragmented = std::atof(f[i].c_str()) - std::atof(f[0].c_str());
    const double plain = std::atof(p[i].c_str()) - std::atof(p[0].c_str());
    EXPECT_NEAR(fragmented, plain, 0.0001) << "frame " << i;
  }
  for (const std::string& kind : {std::string("v"), std::string("a")}) {
    if (kind == "a" && !GetParam().with_audio) continue;
    const std::string source = kind == "v" ? video_ : audio_;
    const std::string count = "stream=nb_read_packets";
    // Counting against the source rather than the plain file also catches packets that both muxing
    // runs would lose.
    EXPECT_EQ(Probe(fragmented_, count, "-count_packets -select_streams " + kind),
              Probe(source, count, "-count_packets -select_streams " + kind));
  }
}

TEST_P(FragmentedMux, DurationIsTheLongestTrackWithinAFrame) {
  double longest = 0;
  for (const std::string& line : Lines(Probe(plain_, "stream=duration"))) {
    // A duration that is not a number reads as 0 and so cannot win.
    longest = std::max(longest, std::atof(line.c_str()));
  }
  const std::vector<std::string> rate = Lines(Probe(plain_, "stream=avg_frame_rate", "-select_streams v"));
  ASSERT_EQ(rate.size(), 1u);
  double numerator = 0, denominator = 0;
  // ffprobe prints the rate as a fraction. 30000/1001 allows a difference of 1001 / 30000, about
  // 0.033 s, which is one frame. The assertion on the numerator guards that division.
  ASSERT_EQ(std::sscanf(rate[0].c_str(), "%lf/%lf", &numerator, &denominator), 2) << rate[0];
  ASSERT_GT(numerator, 0);
  ASSERT_GT(longest, 0);
  EXPECT_NEAR(std::atof(Probe(fragmented_, "format=duration").c_str()), longest, denominator / numerator);
}

// Checks the random access index against facts taken from elsewhere: the key packets of the plain
// file for video, and the walked fragments for audio.
TEST_P(FragmentedMux, BoxWalkFindsOneIndexedFragmentPerGroup) {
  const fragtest::File file = fragtest::Walk(oracle::ReadFile(fragmented_));
  fragtest::ExpectWellFormed(file);
  const size_t tracks = GetParam().with_audio ? 2 : 1;
  EXPECT_EQ(file.trex_tracks.size(), tracks);
  EXPECT_EQ(file.tfra_count, tracks);
  // Every video sync sample is listed once; every audio fragment once.
  size_t sync_samples = 0;
  for (const std::string& flags : Lines(Probe(plain_, "packet=flags", "-select_streams v"))) {
    // ffprobe starts the flags of a key packet with K.
    sync_samples += flags[0] == 'K' ? 1 : 0;
  }
  // The video is the first input on the command line and must be track 1, with audio as track 2;
  // the lookups below rely on these numbers.
  ASSERT_EQ(file.trex_tracks.front(), 1u);
  EXPECT_EQ(file.index.at(1).size(), sync_samples);
  if (GetParam().with_audio) {
    size_t audio_fragments = 0;
    // Audio is counted by fragment and not by packet, since the index is expected to hold one
    // entry for each audio fragment.
    for (const fragtest::Fragment& f : file.fragments) audio_fragments += f.track_id == 2 ? 1 : 0;
    EXPECT_EQ(file.index.at(2).size(), audio_fragments);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FragmentedMux, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MuxCase>& info) { return std::string(info.param.name); });

}  // namespace
