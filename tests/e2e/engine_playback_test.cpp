// End to end: H.264 fixtures muxed by the library's engine play back as their sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/engine_box_walk.h"
#include "e2e/engine_test_host.h"
#include "e2e/oracle.h"

namespace {

using enginetest::Box;
using enginetest::kH264Fixtures;

// Packet flags (K or _) of the video packets of a file, in decode order.
std::vector<std::string> KeyFlags(const std::string& file, bool raw) {
  std::string out;
  // A bare elementary stream has no container to identify it, so the H.264 demuxer is named
  // explicitly for sources.
  const std::string cmd = std::string("ffprobe -v error ") + (raw ? "-f h264 " : "") + "-i " +
                          oracle::ShellQuote(file) + " -select_streams v:0 -show_entries packet=flags -of csv=p=0";
  oracle::RunCommand(cmd, &out, nullptr);
  std::vector<std::string> flags;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    // Only the first character of each line is kept: "K__" becomes "K" and "___" becomes "_", so
    // other flags do not affect the comparison.
    flags.push_back(out.substr(start, 1));
  }
  return flags;
}

// The bytes of the first track's sync sample table.
std::string SyncTable(const std::string& bytes, const Box& moov) {
  const auto tables = enginetest::FindAll(bytes, moov, "stss");
  // The whole box is returned, header included. A track without the table gives an empty string,
  // so two files that both lack it compare as equal.
  return tables.empty() ? "" : bytes.substr(tables[0].offset, tables[0].size);
}

struct Layout {
  std::vector<Box> top;
  Box moov;
};

Layout TopLevel(const std::string& bytes) {
  Layout layout;
  layout.top = enginetest::WalkBoxes(bytes, 0, bytes.size());
  for (const Box& box : layout.top) {
    // Without a movie box, `moov` keeps its default size of 0.
    if (box.type == "moov") layout.moov = box;
  }
  return layout;
}

std::vector<std::string> Types(const std::vector<Box>& boxes) {
  std::vector<std::string> types;
  // The prefix makes a box with an impossible size fail the comparison of layouts, while the
  // message still shows its type.
  for (const Box& box : boxes) types.push_back(box.size == 0 ? "broken:" + box.type : box.type);
  return types;
}

// Runs the sample host; its exit status.
int RunHost(const std::string& args) {
  std::string err;
  const int code = oracle::RunCommand(std::string(MP4MUX_BINARY_DIR) + "/mp4mux -q " + args, nullptr, &err);
  // Even a successful run must leave stderr empty, so a warning fails the test. Output from a
  // failed run is not judged here; the caller checks the code.
  EXPECT_TRUE(code != 0 || err.empty()) << err;
  return code;
}

class EnginePlayback : public ::testing::TestWithParam<const char*> {};

TEST_P(EnginePlayback, PlainThreeGppAndMoovFirst) {
  REQUIRE_ORACLE();
  const std::string source = oracle::FixturePath(GetParam());
  // Hashes and flags are taken from the source once and serve for all three runs.
  const std::vector<std::string> source_hashes = oracle::VideoHashes(source, true);
  const std::vector<std::string> source_flags = KeyFlags(source, true);
  ASSERT_FALSE(source_hashes.empty());
  oracle::TempDir dir;

  // "plain" has to stay first: the other two runs are compared with the bytes it leaves in
  // plain_bytes. A media_header of 16 is a box with a 64-bit size field behind its type, 8 one
  // with the ordinary 32-bit size.
  const struct {
    const char* name;
    const char* options;
    std::vector<std::string> layout;
    uint64_t media_header;
    // The 3GP preset removes SEI, so a reader no longer sees the recovery points that make
    // some intra pictures key frames; its sync table is compared instead.
    bool sei_kept;
  } runs[] = {
      {"plain", "", {"ftyp", "mdat", "moov"}, 16, true},
      {"3gp", "-p 1", {"ftyp", "mdat", "moov"}, 8, false},
      {"moov-first", "--moov-first", {"ftyp", "moov", "mdat"}, 16, true},
  };
  std::string plain_bytes;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    const std::string out = dir.File(std::string(run.name) + ".mp4");
    ASSERT_EQ(RunHost(std::string(run.options) + " -o " + oracle::ShellQuote(out) + " " + oracle::ShellQuote(source)), 0);
    const auto probe = oracle::ProbeClean(out);
    EXPECT_TRUE(probe.clean) << probe.diagnostics;
    EXPECT_EQ(oracle::VideoHashes(out), source_hashes);
    const std::string bytes = oracle::ReadFile(out);
    const Layout layout = TopLevel(bytes);
    if (run.sei_kept) {
      EXPECT_EQ(KeyFlags(out, false), source_flags);
    } else {
      EXPECT_EQ(SyncTable(bytes, layout.moov), SyncTable(plain_bytes, TopLevel(plain_bytes).moov));
    }
    // This must stop the test on a mismatch, because the index into layout.top below relies on
    // three boxes in the expected order.
    ASSERT_EQ(Types(layout.top), run.layout);
    const Box& mdat = layout.top[run.layout[1] == "mdat" ? 1 : 2];
    EXPECT_EQ(mdat.header, run.media_header);
    if (run.layout[1] == "mdat") {
      EXPECT_EQ(mdat.offset + mdat.size, layout.moov.offset) << "the media data ends at the movie box";
    }
    if (std::string(run.name) == "plain") plain_bytes = bytes;
    if (std::string(run.name) == "moov-first") {
      // Every chunk moved by the movie box's size.
      const Layout plain_layout = TopLevel(plain_bytes);
      const auto plain_tables = enginetest::FindAll(plain_bytes, plain_layout.moov, "stco");
      const auto tables = enginetest::FindAll(bytes, layout.moov, "stco");
      ASSERT_EQ(tables.size(), plain_tables.size());
      for (size_t t = 0; t < tables.size(); ++t) {
        auto moved = enginetest::ChunkOffsets(plain_bytes, plain_tables[t]);
        // The movie box now stands before the media data and pushes it back by its own size: with
        // a movie box of 900 bytes, a chunk at 48 in the plain file must be listed at 948.
        for (uint64_t& offset : moved) offset += layout.moov.size;
        EXPECT_EQ(enginetest::ChunkOffsets(bytes, tables[t]), moved);
      }
    }
    // A track without a 'ctts' box gives an empty list, and the check is skipped. Otherwise the
    // counts of its runs, say 3 and 1, must add up to the samples in 'stsz', here 4.
    for (const Box& ctts : enginetest::FindAll(bytes, layout.moov, "ctts")) {
      const auto stsz = enginetest::FindAll(bytes, layout.moov, "stsz");
      ASSERT_EQ(stsz.size(), 1u);
      EXPECT_EQ(enginetest::CompositionSampleCount(bytes, ctts), enginetest::SizeSampleCount(bytes, stsz[0]));
    }
  }
}

// The track's stream as ffprobe describes it: codec, size, profile, level.
std::string StreamDescription(const std::string& file, bool raw) {
  std::string out;
  oracle::RunCommand(std::string("ffprobe -v error ") + (raw ? "-f h264 " : "") + "-i " + oracle::ShellQuote(file) +
                         " -select_streams v:0 -show_entries stream=codec_type,codec_name,width,height,profile,level"
                         " -of csv=p=0",
                     &out, nullptr);
  return out;
}

TEST_P(EnginePlayback, TrackDescribesTheStream) {
  REQUIRE_ORACLE();
  const std::string source = oracle::FixturePath(GetParam());
  oracle::TempDir dir;
  const std::string out = dir.File("out.mp4");
  ASSERT_EQ(RunHost("-o " + oracle::ShellQuote(out) + " " + oracle::ShellQuote(source)), 0);
  const std::string expected = StreamDescription(source, true);
  // Two failed probes would both give empty text and compare as equal, so the source's description
  // must hold something first.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(StreamDescription(out, false), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EnginePlayback, ::testing::ValuesIn(kH264Fixtures),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the part from the dot on is dropped: "h264_bframes.264"
                           // becomes "h264_bframes".
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// The mux command of scripts/demo, run on its committed fixtures, writes a file that reads
// without a warning.
TEST(EngineHostCommand, DemoCommandWritesAPlayableFile) {
  REQUIRE_ORACLE();
  const std::string source_dir = MP4MUX_SOURCE_DIR;
  const std::string script = oracle::ReadFile(source_dir + "/scripts/demo");
  // The text must occur in the script exactly as written, trailing space included; what follows it
  // up to the end of the line is taken as the inputs.
  const std::string command = "build/mp4mux -q -o build/demo.mp4 ";
  const size_t at = script.find(command);
  ASSERT_NE(at, std::string::npos) << "scripts/demo no longer muxes with " << command;
  const std::string inputs = script.substr(at + command.size(), script.find('\n', at) - at - command.size());
  oracle::TempDir dir;
  const std::string out = dir.File("demo.mp4");
  const std::string host = oracle::ShellQuote(std::string(MP4MUX_BINARY_DIR) + "/mp4mux");
  // The command runs from the source directory so that relative input names resolve as they do for
  // the script. The inputs stay unquoted for the shell to split, and the output goes to the
  // temporary directory instead of build/.
  ASSERT_EQ(oracle::RunCommand("cd " + oracle::ShellQuote(source_dir) + " && " + host + " -q -o " +
                                   oracle::ShellQuote(out) + " " + inputs,
                               nullptr, nullptr),
            0)
      << inputs;
  const auto probe = oracle::ProbeClean(out);
  EXPECT_TRUE(probe.clean) << probe.diagnostics;
}

}  // namespace
