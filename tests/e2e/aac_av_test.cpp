// End to end: H.264 video with ADTS or LOAS audio beside it. Both tracks play back as their
// sources, their chunks alternate, and the audio starts at 0 with packets of 1024 samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "e2e/aac_e2e_support.h"

namespace {

using oracle::ShellQuote;

constexpr const char* kVideo = "h264_nobframes.264";

class AacWithVideo : public ::testing::TestWithParam<const char*> {};

TEST_P(AacWithVideo, TracksPlayBackAndInterleave) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string video = oracle::FixturePath(kVideo);
  const std::string audio = oracle::FixturePath(GetParam());
  const bool loas = std::string(GetParam()).find(".latm") != std::string::npos;
  const std::string audioMd5 = oracle::AudioMd5(audio, loas ? "loas" : "");
  ASSERT_FALSE(audioMd5.empty());
  for (const char* preset : {"", "-p 0x2800 "}) {
    SCOPED_TRACE(preset);
    const std::string out = dir.File("av.mp4");
    ASSERT_EQ(aace2e::RunHost(std::string(preset) + "-o " + ShellQuote(out) + " " + ShellQuote(video) + " " +
                              ShellQuote(audio)),
              0);
    std::string err;
    oracle::RunCommand("ffprobe -v warning " + ShellQuote(out), nullptr, &err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(video, true));
    EXPECT_EQ(oracle::AudioMd5(out), audioMd5);
    const std::string packets =
        aace2e::Ffprobe("-select_streams a:0 -show_entries packet=pts,duration -of csv=p=0", out);
    EXPECT_EQ(packets.substr(0, packets.find('\n')), "0,1024");
    EXPECT_EQ(aace2e::Output("echo " + ShellQuote(packets) + " | cut -d, -f2 | grep -v '^$' | sort -u"), "1024\n");
    // Chunks alternate between the tracks until one of them has no more.
    const std::vector<int> order = aace2e::ChunkOrder(oracle::ReadFile(out));
    ASSERT_GT(order.size(), 4u);
    size_t alternating = 1;
    while (alternating < order.size() && order[alternating] != order[alternating - 1]) ++alternating;
    const size_t rest = static_cast<size_t>(std::count(order.begin() + alternating, order.end(), order.back()));
    EXPECT_EQ(alternating + rest, order.size()) << "chunks interleave, then only the longer track follows";
  }
}

INSTANTIATE_TEST_SUITE_P(Audio, AacWithVideo, ::testing::Values("aac_lc.adts", "aac_lc.latm"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).find(".latm") != std::string::npos ? "Loas" : "Adts";
                         });

}  // namespace
