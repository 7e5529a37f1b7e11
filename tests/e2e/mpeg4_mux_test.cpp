// End to end: MPEG-4 visual elementary streams muxed by the sample host, in every mode, become
// 'mp4v' tracks that ffmpeg decodes to the frames of the source, one packet per VOP, each one
// frame long, with the stream headers as the decoder specific info.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"

namespace {

using aace2e::Ffprobe;
using aace2e::Output;
using oracle::ShellQuote;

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

struct Mode {
  const char* name;
  const char* options;
};

const Mode kModes[] = {{"plain", ""}, {"moov_first", "--moov-first"}, {"fragmented", "--fragmented"}, {"3gp", "-p 1"}};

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
  const std::string out = dir.File("out.mp4");
  ASSERT_EQ(aace2e::RunHost(std::string(mode.options) + " -o " + ShellQuote(out) + " " + ShellQuote(source)), 0);

  const oracle::ProbeResult probe = oracle::ProbeClean(out);
  EXPECT_EQ(probe.exit_code, 0);
  for (const std::string& line : oracle::Lines(probe.diagnostics)) {
    // One 'sdtp' per track fragment is legal; ffmpeg keeps one per track and says so.
    EXPECT_NE(line.find("Duplicated SDTP atom"), std::string::npos) << line;
  }
  const std::vector<std::string> expected = oracle::VideoHashes(source, "m4v");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(oracle::VideoHashes(out), expected);
  const std::string shape = "-select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0";
  EXPECT_EQ(Ffprobe(shape, out), Ffprobe("-f m4v " + shape, source));
  const std::string count = "-select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0";
  EXPECT_EQ(Ffprobe(count, out), Ffprobe("-f m4v " + count, source));

  const std::string timescale = Ffprobe("-select_streams v:0 -show_entries stream=time_base -of csv=p=0", out);
  // One tick of the media timescale, and the microseconds ffprobe prints times in.
  const double tick = 1.0 / std::stod(timescale.substr(timescale.find('/') + 1)) + 1e-6;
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

INSTANTIATE_TEST_SUITE_P(Fixtures, Mpeg4Mux, ::testing::Combine(::testing::ValuesIn(kFixtures), ::testing::ValuesIn(kModes)),
                         [](const ::testing::TestParamInfo<std::tuple<Fixture, Mode>>& info) {
                           std::string name = std::get<0>(info.param).name;
                           name = name.substr(0, name.find('.')) + "_" + std::get<1>(info.param).name;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// With an AAC track beside it each track plays back as its source.
TEST(Mpeg4MuxDetails, InterleavesWithAac) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string video = oracle::FixturePath("mpeg4_bframes.m4v");
  const std::string audio = oracle::FixturePath("aac_lc.adts");
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    const std::string out = dir.File(std::string(mode.name) + ".mp4");
    ASSERT_EQ(aace2e::RunHost(std::string(mode.options) + " -o " + ShellQuote(out) + " " + ShellQuote(video) + " " +
                              ShellQuote(audio)),
              0);
    EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(video, "m4v"));
    EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(audio));
  }
}

}  // namespace
