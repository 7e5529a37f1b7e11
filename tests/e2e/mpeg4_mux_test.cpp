// End to end: MPEG-4 visual elementary streams muxed by the sample host, in every mode, become
// 'mp4v' tracks that ffmpeg decodes to the frames of the source, one packet per VOP, each one
// frame long, with the stream headers as the decoder specific info.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/video_es_e2e_support.h"

namespace {

using aace2e::Ffprobe;
using aace2e::Output;
using oracle::ShellQuote;
using videoe2e::Mode;

struct Fixture {
  const char* name;
  double frameSeconds;
  bool oneVopPerFrame;  // xvid also writes uncoded VOPs, at the time of the picture they repeat
};

const Fixture kFixtures[] = {
    {"mpeg4_320x240.m4v", 1.0 / 25, true}, {"mpeg4_bframes.m4v", 1.0 / 25, true},
    {"mpeg4_qpel.m4v", 1.0 / 25, true},    {"mpeg4_ntsc.m4v", 1001.0 / 30000, true},
    {"mpeg4_1fps.m4v", 1.0, true},         {"mpeg4_xvid_gmc.m4v", 1.0 / 25, false},
};

// The source's front up to the start code after its video object layer.
std::string StreamHeaders(const std::string& source) {
  for (size_t i = 0; i + 4 <= source.size(); ++i) {
    if (source.compare(i, 3, std::string("\0\0\1", 3)) == 0 && (source[i + 3] & 0xF0) == 0x20) {
      for (size_t j = i + 4; j + 3 <= source.size(); ++j) {
        if (source.compare(j, 3, std::string("\0\0\1", 3)) == 0) return source.substr(0, j);
      }
    }
  }
  return "";
}

class Mpeg4Mux : public ::testing::TestWithParam<std::tuple<Fixture, Mode>> {};

TEST_P(Mpeg4Mux, PlaysBackAsTheSource) {
  REQUIRE_ORACLE();
  const Fixture& f = std::get<0>(GetParam());
  const Mode& mode = std::get<1>(GetParam());
  oracle::TempDir dir;
  const std::string source = oracle::FixturePath(f.name);
  const std::string out = videoe2e::MuxInMode(dir, mode, ShellQuote(source));
  videoe2e::ExpectCleanAndSameFrames(out, source, "m4v");
  const std::string count = "-select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0";
  EXPECT_EQ(Ffprobe(count, out), Ffprobe("-f m4v " + count, source));

  const double tick = videoe2e::TimeTolerance(out);
  const bool fragmented = std::string(mode.name) == "fragmented";
  std::vector<double> pts;
  for (const std::string& line :
       oracle::Lines(Ffprobe("-select_streams v:0 -show_entries packet=pts_time,duration_time -of csv=p=0", out))) {
    double time = 0, duration = 0;
    const int fields = std::sscanf(line.c_str(), "%lf,%lf", &time, &duration);
    // ffprobe leaves packets of fragmented MPEG-4 visual without a duration, also in files
    // ffmpeg writes itself; their times still are checked below.
    const bool untimed = fragmented && fields == 1 && line.find("N/A") != std::string::npos;
    if (!untimed) {
      ASSERT_EQ(fields, 2) << line;
      EXPECT_NEAR(duration, f.frameSeconds, tick) << line;
    }
    pts.push_back(time);
  }
  std::sort(pts.begin(), pts.end());
  if (f.oneVopPerFrame) {
    for (size_t n = 1; n < pts.size(); ++n) EXPECT_NEAR(pts[n] - pts[n - 1], f.frameSeconds, tick) << n;
  }
  // Sync samples are the I-VOPs: the source's key packets.
  const std::string keys = "-select_streams v:0 -show_entries packet=flags -of csv=p=0";
  EXPECT_EQ(Ffprobe(keys, out), Ffprobe("-f m4v " + keys, source));

  const std::string headers = StreamHeaders(oracle::ReadFile(source));
  ASSERT_FALSE(headers.empty());
  const std::string headersFile = dir.File("headers.bin");
  ASSERT_TRUE(oracle::WriteFile(headersFile, headers));
  const std::string md5 = Output("md5sum " + ShellQuote(headersFile));
  EXPECT_EQ(Ffprobe("-select_streams v:0 -show_data_hash MD5 -show_entries stream=extradata_hash -of csv=p=0", out),
            "MD5:" + md5.substr(0, 32) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mpeg4Mux,
                         ::testing::Combine(::testing::ValuesIn(kFixtures), ::testing::ValuesIn(videoe2e::kModes)),
                         videoe2e::ParamName<Fixture>);

TEST(Mpeg4MuxDetails, InterleavesWithAac) {
  REQUIRE_ORACLE();
  videoe2e::ExpectInterleavedWithAac(oracle::FixturePath("mpeg4_bframes.m4v"), "m4v");
}

}  // namespace
