// End to end: AMR-NB and AMR-WB files muxed by the sample host into MP4 and 3GP decode as
// their sources, one 20-ms packet per frame, and copy back out byte for byte (DTX frames
// included); the 'samr'/'sawb' entry and its 'damr'; the pairing with H.264 video.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"

namespace {

using aace2e::Ffprobe;
using aace2e::Output;
using oracle::ShellQuote;

struct AmrFixture {
  const char* name;
  bool wide;
  bool speechOnly;  // ffmpeg decodes no SID frames
};

const AmrFixture kFixtures[] = {
    {"amr_nb_122.amr", false, true},   {"amr_nb_modes.amr", false, true}, {"amr_nb_dtx.amr", false, false},
    {"amr_wb_2385.amr", true, true},   {"amr_wb_1265.amr", true, true},
};

std::string Mux(const oracle::TempDir& dir, const std::string& args, const std::string& name) {
  const std::string out = dir.File(name);
  EXPECT_EQ(aace2e::RunHost("-o " + ShellQuote(out) + " " + args), 0) << args;
  return out;
}

std::string PacketCount(const std::string& file) {
  return Ffprobe("-select_streams a:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0", file);
}

bool CopiesBackTo(const std::string& out, const std::string& source) {
  return oracle::RunCommand("ffmpeg -v error -i " + ShellQuote(out) + " -map 0:a -c copy -f amr - | cmp -s - " +
                                ShellQuote(source),
                            nullptr, nullptr) == 0;
}

// The payload of the first 'damr' box and the entry type before it.
std::string DamrPayload(const std::string& bytes) {
  const size_t at = bytes.find("damr");
  if (at == std::string::npos || at < 4) return "";
  return aace2e::Hex(bytes.substr(at + 4, enginetest::ReadBe(bytes, at - 4, 4) - 8));
}

class AmrMux : public ::testing::TestWithParam<AmrFixture> {};

TEST_P(AmrMux, PlaysBackAndCopiesBackInMp4And3gp) {
  REQUIRE_ORACLE();
  const AmrFixture& f = GetParam();
  oracle::TempDir dir;
  const std::string source = oracle::FixturePath(f.name);
  const std::string rate = f.wide ? "16000" : "8000";
  const std::string sourceMd5 = f.speechOnly ? oracle::AudioMd5(source) : "";
  for (const char* mode : {"", "-p 1 "}) {
    SCOPED_TRACE(mode);
    const std::string out = Mux(dir, mode + ShellQuote(source), "out.mp4");
    const oracle::ProbeResult probe = oracle::ProbeClean(out);
    EXPECT_TRUE(probe.clean) << probe.diagnostics;
    EXPECT_EQ(Ffprobe("-select_streams a:0 -show_entries stream=codec_name,codec_tag_string,sample_rate,channels,time_base "
                      "-of default=nw=1",
                      out),
              std::string("codec_name=") + (f.wide ? "amr_wb" : "amr_nb") + "\ncodec_tag_string=" +
                  (f.wide ? "sawb" : "samr") + "\nsample_rate=" + rate + "\nchannels=1\ntime_base=1/" + rate + "\n");
    EXPECT_EQ(PacketCount(out), PacketCount(source));
    EXPECT_EQ(Output("ffprobe -v error -select_streams a:0 -show_entries packet=duration -of csv=p=0 " +
                     ShellQuote(out) + " | sort -u"),
              f.wide ? "320\n" : "160\n");
    if (f.speechOnly) {
      EXPECT_EQ(oracle::AudioMd5(out), sourceMd5);
    }
    EXPECT_TRUE(CopiesBackTo(out, source));
    EXPECT_EQ(DamrPayload(oracle::ReadFile(out)), f.wide ? "51 55 4F 52 00 83 FF 00 01" : "51 55 4F 52 00 81 FF 00 01");
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AmrMux, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<AmrFixture>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(AmrMuxDetails, BesideH264BothPlayBackAndChunksInterleave) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string video = oracle::FixturePath("h264_nobframes.264");
  const std::string audio = oracle::FixturePath("amr_nb_122.amr");
  const std::string out = Mux(dir, ShellQuote(video) + " " + ShellQuote(audio), "av.mp4");
  const oracle::ProbeResult probe = oracle::ProbeClean(out);
  EXPECT_TRUE(probe.clean) << probe.diagnostics;
  EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(video, true));
  EXPECT_TRUE(CopiesBackTo(out, audio));
  const std::vector<int> order = aace2e::ChunkOrder(oracle::ReadFile(out));
  ASSERT_GT(order.size(), 4u);
  EXPECT_NE(order[0], order[1]);
  EXPECT_NE(order[1], order[2]);
}

// Damage and junk in a file cost at most the frames they hit; a stream cut short keeps its
// whole frames.
TEST(AmrMuxDetails, JunkAndTruncationCostOnlyWhatTheyHit) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string source = oracle::ReadFile(oracle::FixturePath("amr_nb_modes.amr"));
  std::string junk = source;
  junk.insert(6 + 40 * 32, "\x4C\x54\x5C", 3);  // reserved frame types before the first 4.75 kbit/s frame
  std::string cut = source.substr(0, source.size() - 3);
  const std::string expectedCut = source.substr(0, source.size() - 32);  // the last frame is 32 bytes
  for (const auto& c : {std::make_pair(junk, source), std::make_pair(cut, expectedCut)}) {
    const std::string input = dir.File("in.amr");
    const std::string expected = dir.File("expected.amr");
    ASSERT_TRUE(oracle::WriteFile(input, c.first));
    ASSERT_TRUE(oracle::WriteFile(expected, c.second));
    const std::string out = Mux(dir, ShellQuote(input), "out.mp4");
    EXPECT_TRUE(oracle::ProbeClean(out).clean);
    EXPECT_TRUE(CopiesBackTo(out, expected));
  }
}

}  // namespace
