// End to end: H.263 elementary streams muxed by the sample host, in every mode, become 's263'
// tracks that ffmpeg decodes to the frames of the source, one packet per picture, each
// lasting its temporal-reference step of the picture clock, with the level of its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/video_es_e2e_support.h"

namespace {

using aace2e::Ffprobe;
using oracle::ShellQuote;
using videoe2e::Mode;

struct Fixture {
  const char* name;
  double tickSeconds;  // one temporal-reference step of the stream's picture clock
  int level;
};

const Fixture kFixtures[] = {
    {"h263_qcif.h263", 1001.0 / 30000, 20},
    {"h263_qcif_15.h263", 1001.0 / 30000, 20},
    {"h263p_320x240.h263", 1001.0 / 24000, 70},
};

// The temporal reference of every picture, from the picture start codes.
std::vector<int> TemporalReferences(const std::string& stream) {
  std::vector<int> references;
  for (size_t i = 0; i + 4 <= stream.size(); ++i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(stream[i + k]); };
    if (byte(0) == 0 && byte(1) == 0 && (byte(2) & 0xFC) == 0x80) {
      references.push_back((byte(2) & 3) << 6 | byte(3) >> 2);
      i += 2;
    }
  }
  return references;
}

class H263Mux : public ::testing::TestWithParam<std::tuple<Fixture, Mode>> {};

TEST_P(H263Mux, PlaysBackAsTheSource) {
  REQUIRE_ORACLE();
  const Fixture& f = std::get<0>(GetParam());
  const Mode& mode = std::get<1>(GetParam());
  oracle::TempDir dir;
  const std::string source = oracle::FixturePath(f.name);
  const std::string out = videoe2e::MuxInMode(dir, mode, ShellQuote(source));
  videoe2e::ExpectCleanAndSameFrames(out, source, "h263");
  EXPECT_EQ(Ffprobe("-select_streams v:0 -show_entries stream=codec_tag_string -of csv=p=0", out), "s263\n");

  // Each picture lasts the step of the temporal references to the next one.
  const std::vector<int> references = TemporalReferences(oracle::ReadFile(source));
  std::vector<double> pts;
  for (const std::string& line : oracle::Lines(Ffprobe("-select_streams v:0 -show_entries packet=pts_time -of csv=p=0", out))) {
    pts.push_back(std::stod(line));
  }
  ASSERT_EQ(pts.size(), references.size());
  const double tick = videoe2e::TimeTolerance(out);
  for (size_t n = 1; n < pts.size(); ++n) {
    const int step = (references[n] - references[n - 1] + 256) % 256;
    EXPECT_NEAR(pts[n] - pts[n - 1], step * f.tickSeconds, tick) << n;
  }

  // The d263 box: vendor, decoder version, level, profile.
  const std::string file = oracle::ReadFile(out);
  const size_t d263 = file.find("d263");
  ASSERT_NE(d263, std::string::npos);
  EXPECT_EQ(static_cast<uint8_t>(file[d263 + 4 + 4 + 1]), f.level);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, H263Mux,
                         ::testing::Combine(::testing::ValuesIn(kFixtures), ::testing::ValuesIn(videoe2e::kModes)),
                         videoe2e::ParamName<Fixture>);

TEST(H263MuxDetails, InterleavesWithAac) {
  REQUIRE_ORACLE();
  videoe2e::ExpectInterleavedWithAac(oracle::FixturePath("h263_qcif.h263"), "h263");
}

// Flash files carry neither video input: the set-up refuses them with the mode's message.
TEST(H263MuxDetails, FlashRefusesBothVideoInputs) {
  oracle::TempDir dir;
  for (const char* name : {"h263_qcif.h263", "mpeg4_bframes.m4v"}) {
    std::string err;
    const int code = oracle::RunCommand(std::string(MP4MUX_BINARY_DIR) + "/mp4mux -q -p 6 -o " +
                                            ShellQuote(dir.File("flash.mp4")) + " " +
                                            ShellQuote(oracle::FixturePath(name)),
                                        nullptr, &err);
    EXPECT_NE(code, 0) << name;
    EXPECT_NE(err.find("\nNot supported video codec for FLash setting !!\n\n"), std::string::npos) << err;
  }
}

}  // namespace
