// Every committed H.264 and AAC fixture, alone and in pairs, muxed fragmented: the box walk
// finds each fragment's 'tfdt' equal to the durations of its track's earlier runs, and ffprobe
// reads the same packets as from the file with the 'tfdt' boxes blanked out, where it can only
// sum the runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/engine_box_walk.h"
#include "e2e/fragmented_walk.h"
#include "e2e/oracle.h"

namespace {

struct InputSet {
  std::string name;
  std::vector<std::string> files;  // fixture names
};

// The input sets of scripts/output-digests: each fixture alone, each H.264 fixture with the
// first AAC fixture, each AAC fixture with the B-frame H.264 fixture.
std::vector<InputSet> FixtureInputSets() {
  std::vector<std::string> videos, audios;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(MP4MUX_FIXTURES_DIR, error)) {
    const std::string extension = entry.path().extension().string();
    const std::string name = entry.path().filename().string();
    if (extension == ".264" || extension == ".h264") videos.push_back(name);
    if (extension == ".adts" || extension == ".latm") audios.push_back(name);
  }
  std::sort(videos.begin(), videos.end());
  std::sort(audios.begin(), audios.end());
  std::vector<std::vector<std::string>> sets;
  for (const std::string& file : videos) sets.push_back({file});
  for (const std::string& file : audios) sets.push_back({file});
  for (const std::string& video : videos) {
    if (!audios.empty()) sets.push_back({video, audios.front()});
  }
  for (const std::string& audio : audios) sets.push_back({"h264_bframes.264", audio});
  std::sort(sets.begin(), sets.end());
  sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
  std::vector<InputSet> named;
  for (const std::vector<std::string>& files : sets) {
    std::string name;
    for (const std::string& file : files) name += (name.empty() ? "" : "_with_") + file;
    std::replace_if(name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    named.push_back({name, files});
  }
  return named;
}

// The file as a reader that does not know 'tfdt' sees it: every 'tfdt' turned into a 'free'
// box of the same size, which readers skip.
std::string WithoutDecodeTimes(std::string bytes) {
  using enginetest::Box;
  using enginetest::WalkBoxes;
  for (const Box& moof : WalkBoxes(bytes, 0, bytes.size())) {
    if (moof.type != "moof") continue;
    for (const Box& traf : WalkBoxes(bytes, moof.offset + moof.header, moof.offset + moof.size)) {
      if (traf.type != "traf") continue;
      for (const Box& child : WalkBoxes(bytes, traf.offset + traf.header, traf.offset + traf.size)) {
        if (child.type == "tfdt") bytes.replace(child.offset + 4, 4, "free");
      }
    }
  }
  return bytes;
}

std::string Packets(const std::string& file) {
  std::string out;
  const int status = oracle::RunCommand(
      "ffprobe -v error -show_entries packet=stream_index,pts,dts,duration,size,flags -of csv " +
          oracle::ShellQuote(file),
      &out, nullptr);
  EXPECT_EQ(status, 0) << file;
  return out;
}

class FragmentedFixture : public ::testing::TestWithParam<InputSet> {};

TEST_P(FragmentedFixture, DecodeTimesAreTheRunTotalsAndReadersAgree) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string output = dir.File("f.mp4");
  std::string command = std::string(MP4MUX_BINARY_DIR) + "/mp4mux -q --fragmented -o " + oracle::ShellQuote(output);
  for (const std::string& file : GetParam().files) command += " " + oracle::ShellQuote(oracle::FixturePath(file));
  std::string err;
  ASSERT_EQ(oracle::RunCommand(command, nullptr, &err), 0) << err;

  const fragtest::File file = fragtest::Walk(oracle::ReadFile(output));
  fragtest::ExpectWellFormed(file);
  EXPECT_FALSE(file.fragments.empty());

  const oracle::ProbeResult probe = oracle::ProbeClean(output);
  EXPECT_EQ(probe.exit_code, 0);
  std::istringstream notes(probe.diagnostics);
  for (std::string line; std::getline(notes, line);) {
    // One 'sdtp' per track fragment is legal; ffmpeg keeps one per track and says so.
    if (!line.empty()) {
      EXPECT_NE(line.find("Duplicated SDTP atom"), std::string::npos) << line;
    }
  }
  const std::string stripped = dir.File("without_tfdt.mp4");
  ASSERT_TRUE(oracle::WriteFile(stripped, WithoutDecodeTimes(oracle::ReadFile(output))));
  const std::string packets = Packets(output);
  EXPECT_FALSE(packets.empty());
  EXPECT_EQ(packets, Packets(stripped));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FragmentedFixture, ::testing::ValuesIn(FixtureInputSets()),
                         [](const ::testing::TestParamInfo<InputSet>& info) { return info.param.name; });

}  // namespace
