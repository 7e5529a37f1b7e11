// The committed fixtures are the bytes tests/fixtures/make-fixtures.sh wrote, and the reference
// files beside the H.264 streams still say what ffprobe and ffmpeg read from them.
#include "e2e/oracle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using oracle::FixturePath;
using oracle::ReadFile;
using oracle::ShellQuote;

// Files of the fixture directory that are not generated.
bool IsGenerated(const std::string& name) {
  return name != "make-fixtures.sh" && name != "SHA256SUMS";
}

std::set<std::string> GeneratedFiles() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(MP4MUX_FIXTURES_DIR)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && IsGenerated(name)) names.insert(name);
  }
  return names;
}

TEST(Fixtures, Sha256SumsListsEveryGeneratedFile) {
  std::set<std::string> listed;
  std::istringstream lines(ReadFile(FixturePath("SHA256SUMS")));
  std::string hash, name;
  while (lines >> hash >> name) {
    EXPECT_EQ(hash.size(), 64u) << name;
    listed.insert(name);
  }
  EXPECT_EQ(listed, GeneratedFiles());
}

TEST(Fixtures, ChecksumsMatch) {
  std::string out, err;
  EXPECT_EQ(oracle::RunCommand("cd " + ShellQuote(MP4MUX_FIXTURES_DIR) +
                                   " && sha256sum --check --strict --quiet SHA256SUMS",
                               &out, &err),
            0)
      << out << err;
}

TEST(Fixtures, EveryFileIsBelowOneMegabyte) {
  for (const std::string& name : GeneratedFiles()) {
    EXPECT_LT(fs::file_size(FixturePath(name)), 1000000u) << name;
  }
}

// Re-runs the command that wrote a reference file and compares the output with it.
void ExpectReproduced(const std::string& reference, const std::string& command) {
  std::string out, err;
  oracle::RunCommand(command, &out, &err);
  EXPECT_TRUE(out == ReadFile(FixturePath(reference)))
      << reference << " differs from the output of: " << command << "\n" << err;
}

TEST(FixtureReferences, FfprobeReproducesPacketsAndFrames) {
  REQUIRE_ORACLE();
  for (const char* stream : {"h264_bframes.264", "h264_nobframes.264", "h264_slices.264",
                             "h264_open_gop.264", "h264_mbaff.264", "h264_aud_hrd.264",
                             "h264_intra_refresh.264"}) {
    std::string input = ShellQuote(FixturePath(stream));
    ExpectReproduced(std::string(stream) + ".packets.csv",
                     "ffprobe -v error -f h264 -i " + input +
                         " -show_entries packet=duration,size,pos,flags -of csv=p=0");
    // Only lines that begin with a digit: ffprobe adds blank lines after side data.
    ExpectReproduced(std::string(stream) + ".frames.csv",
                     "ffprobe -v error -threads 1 -f h264 -i " + input +
                         " -show_entries frame=pkt_pos,pict_type -of csv=p=0 | grep '^[0-9]'");
  }
}

TEST(FixtureReferences, TraceHeadersReproducesTraces) {
  REQUIRE_ORACLE();
  int traces = 0;
  for (const std::string& name : GeneratedFiles()) {
    fs::path stream(name);
    // F.trace holds every header; F.headers (MPEG video) leaves the slice headers out.
    const bool withoutSlices = stream.extension() == ".headers";
    if (stream.extension() != ".trace" && !withoutSlices) continue;
    ++traces;
    // The filter's context address changes from run to run; the traces print it as 0x0.
    std::string keep_trace_lines =
        R"( | grep '^\[trace_headers')"
        R"( | sed 's/^\[trace_headers @ 0x[0-9a-f]*\]/[trace_headers @ 0x0]/')";
    if (withoutSlices) {
      keep_trace_lines +=
          R"( | awk '{ title = substr($0, 23) } title !~ /^[0-9]/ { skip = title == "Slice Header" } !skip')";
    }
    ExpectReproduced(name, "ffmpeg -nostdin -hide_banner -nostats -i " +
                               ShellQuote(FixturePath(stream.stem().string())) +
                               " -c copy -bsf:v trace_headers -f null - 2>&1" +
                               keep_trace_lines);
  }
  EXPECT_GE(traces, 9);
}

}  // namespace
