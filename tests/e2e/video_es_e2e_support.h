// Test helper for the end-to-end tests of video elementary-stream inputs (MPEG-4 visual,
// H.263): the output modes, the checks every muxed file passes, and a run beside AAC.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <tuple>

#include "e2e/aac_e2e_support.h"

namespace videoe2e {

struct Mode {
  const char* name;
  const char* options;  // of the sample host
};

inline const Mode kModes[] = {
    {"plain", ""}, {"moov_first", "--moov-first"}, {"fragmented", "--fragmented"}, {"3gp", "-p 1"}};

// Muxes the inputs in the mode; the output path.
inline std::string MuxInMode(const oracle::TempDir& dir, const Mode& mode, const std::string& inputs) {
  const std::string out = dir.File(std::string(mode.name) + ".mp4");
  EXPECT_EQ(aace2e::RunHost(std::string(mode.options) + " -o " + oracle::ShellQuote(out) + " " + inputs), 0);
  return out;
}

// ffprobe reads the file without a warning, and ffmpeg decodes its video to the frames of
// the source read as `format`.
inline void ExpectCleanAndSameFrames(const std::string& out, const std::string& source, const std::string& format) {
  const oracle::ProbeResult probe = oracle::ProbeClean(out);
  EXPECT_EQ(probe.exit_code, 0);
  for (const std::string& line : oracle::Lines(probe.diagnostics)) {
    // One 'sdtp' per track fragment is legal; ffmpeg keeps one per track and says so.
    EXPECT_NE(line.find("Duplicated SDTP atom"), std::string::npos) << line;
  }
  const std::vector<std::string> expected = oracle::VideoHashes(source, format);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(oracle::VideoHashes(out), expected);
  const std::string shape = "-select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0";
  EXPECT_EQ(aace2e::Ffprobe(shape, out), aace2e::Ffprobe("-f " + format + " " + shape, source));
}

// One tick of the file's video timescale, and the microseconds ffprobe prints times in.
inline double TimeTolerance(const std::string& out) {
  const std::string timescale = aace2e::Ffprobe("-select_streams v:0 -show_entries stream=time_base -of csv=p=0", out);
  return 1.0 / std::stod(timescale.substr(timescale.find('/') + 1)) + 1e-6;
}

// With an AAC track beside it, in every mode, each track plays back as its source.
inline void ExpectInterleavedWithAac(const std::string& video, const std::string& format) {
  oracle::TempDir dir;
  const std::string audio = oracle::FixturePath("aac_lc.adts");
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    const std::string out = MuxInMode(dir, mode, oracle::ShellQuote(video) + " " + oracle::ShellQuote(audio));
    EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(video, format));
    EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(audio));
  }
}

// "fixture_mode" for a test parameter of a fixture (with a name) and a mode.
template <typename Fixture>
std::string ParamName(const ::testing::TestParamInfo<std::tuple<Fixture, Mode>>& info) {
  std::string name = std::get<0>(info.param).name;
  name = name.substr(0, name.find('.')) + "_" + std::get<1>(info.param).name;
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

}  // namespace videoe2e
