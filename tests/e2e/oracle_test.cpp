// Self-test of the ffmpeg/ffprobe oracle: a file ffmpeg itself muxed from the fixtures passes
// every check, and damaged copies of it fail the check meant to catch the damage.
#include "e2e/oracle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>

namespace {

using oracle::ReadFile;
using oracle::ShellQuote;
using oracle::WriteFile;

uint32_t ReadBe32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

void WriteBe32(std::string* bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// Offset of the first top-level box of the type, or npos (32-bit box sizes only).
size_t FindTopLevelBox(const std::string& file, const std::string& type) {
  size_t at = 0;
  while (at + 8 <= file.size()) {
    uint32_t size = ReadBe32(file, at);
    if (file.compare(at + 4, 4, type) == 0) return at;
    if (size < 8) break;
    at += size;
  }
  return std::string::npos;
}

// ffmpeg's own MP4 of the no-B-frames H.264 fixture and the ADTS fixture, both copied.
// The name holds a quote and a space, so every oracle command must quote it.
// extra_options go before the output name (a timecode track: "-timecode 01:00:00:00 ").
std::string MuxFixtures(const oracle::TempDir& dir, const std::string& extra_options = "") {
  std::string mp4 = dir.File("it's muxed.mp4");
  std::string err;
  int status = oracle::RunCommand(
      "ffmpeg -nostdin -v error -r 25 -f h264 -i " +
          ShellQuote(oracle::FixturePath("h264_nobframes.264")) + " -i " +
          ShellQuote(oracle::FixturePath("aac_lc.adts")) + " -map 0 -map 1 -c copy " +
          extra_options + ShellQuote(mp4),
      nullptr, &err);
  EXPECT_EQ(status, 0) << err;
  return mp4;
}

TEST(RunCommand, CapturesStdoutStderrAndStatus) {
  std::string out, err;
  EXPECT_EQ(oracle::RunCommand("printf out; printf err >&2; exit 3", &out, &err), 3);
  EXPECT_EQ(out, "out");
  EXPECT_EQ(err, "err");
  EXPECT_EQ(oracle::RunCommand("kill -9 $$", &out, &err), 128 + 9);
  EXPECT_EQ(oracle::RunCommand("cat", &out, nullptr), 0) << "stdin is /dev/null";
  EXPECT_EQ(out, "");
}

TEST(RunCommand, ReadsLargeOutputOnBothStreams) {
  std::string out, err;
  ASSERT_EQ(oracle::RunCommand("head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero",
                               &out, &err),
            0);
  EXPECT_EQ(out.size(), 2000000u);
  EXPECT_EQ(err.size(), 3000000u);
}

TEST(ShellQuote, KeepsEveryNameOneWord) {
  for (std::string name : {"plain", "with space", "it's", "'", "''", "$(echo x) `id`", "a\"b\\c",
                           "-n", "*", "line\nbreak", ""}) {
    std::string out;
    EXPECT_EQ(oracle::RunCommand("printf '%s|' " + ShellQuote(name), &out, nullptr), 0);
    EXPECT_EQ(out, name + "|") << name;
  }
}

TEST(TempDir, RemovesItselfWithItsFiles) {
  std::string path;
  {
    oracle::TempDir dir;
    path = dir.path();
    ASSERT_FALSE(path.empty());
    std::filesystem::create_directories(dir.File("a/b"));
    ASSERT_TRUE(WriteFile(dir.File("a/b/c"), "x"));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Oracle, FfmpegMuxedFixturesPassAllChecks) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  std::string mp4 = MuxFixtures(dir);

  oracle::ProbeResult probe = oracle::ProbeClean(mp4);
  EXPECT_TRUE(probe.clean) << probe.diagnostics;
  EXPECT_NE(probe.output.find("codec_name=h264"), std::string::npos);
  EXPECT_NE(probe.output.find("codec_name=aac"), std::string::npos);

  std::vector<std::string> raw =
      oracle::VideoHashes(oracle::FixturePath("h264_nobframes.264"), true);
  EXPECT_EQ(raw.size(), 75u);  // 3 s at 25 fps
  EXPECT_EQ(oracle::VideoHashes(mp4), raw);
  EXPECT_EQ(oracle::VideoHashes(oracle::FixturePath("h264_nobframes.264"), "h264"), raw);

  std::string adts = oracle::AudioMd5(oracle::FixturePath("aac_lc.adts"));
  EXPECT_EQ(adts.size(), 32u);
  EXPECT_EQ(oracle::AudioMd5(mp4), adts);
}

TEST(Oracle, VideoHashesReadTheNamedInputFormat) {
  REQUIRE_ORACLE();
  // ffmpeg's probe takes the MPEG-2 elementary stream for what it is; the named demuxer must
  // give the same frames, and a wrong one none.
  std::string m2v = oracle::FixturePath("mpeg2_320x240.m2v");
  std::vector<std::string> named = oracle::VideoHashes(m2v, std::string("mpegvideo"));
  EXPECT_FALSE(named.empty());
  EXPECT_EQ(oracle::VideoHashes(m2v), named);
  EXPECT_TRUE(oracle::VideoHashes(m2v, "h264").empty());
}

TEST(Oracle, AudioMd5IsTheMd5OfTheDecodedS16le) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  std::string pcm = dir.File("audio.s16le");
  std::string latm = oracle::FixturePath("aac_lc.latm");
  std::string md5sum;
  ASSERT_EQ(oracle::RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(latm) +
                                   " -map 0:a -f s16le - > " + ShellQuote(pcm) +
                                   " && md5sum < " + ShellQuote(pcm),
                               &md5sum, nullptr),
            0);
  EXPECT_GT(std::filesystem::file_size(pcm), 3u * 48000 * 2 * 2);  // 3 s of 16-bit stereo
  EXPECT_EQ(oracle::AudioMd5(latm), md5sum.substr(0, 32));
}

// A copy of the MP4 whose 'mdat' claims 8 bytes less than it holds; "" when it failed.
std::string ShortMdatCopy(const oracle::TempDir& dir, const std::string& mp4) {
  std::string file = ReadFile(mp4);
  size_t mdat = FindTopLevelBox(file, "mdat");
  if (mdat == std::string::npos) return "";
  WriteBe32(&file, mdat, ReadBe32(file, mdat) - 8);
  std::string damaged = dir.File("short_mdat.mp4");
  return WriteFile(damaged, file) ? damaged : "";
}

TEST(Oracle, LoweredMdatSizeFailsProbe) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  std::string damaged = ShortMdatCopy(dir, MuxFixtures(dir));
  ASSERT_FALSE(damaged.empty());
  EXPECT_FALSE(oracle::ProbeClean(damaged).clean);
}

// ffprobe notes once for each data track that it has no decoder; a timecode track is one.
// The notice is accepted, but not the other complaints about a damaged file with such a track.
TEST(Oracle, DataTrackNoticeIsAcceptedOncePerDataStream) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  std::string mp4 = MuxFixtures(dir, "-timecode 01:00:00:00 ");
  oracle::ProbeResult probe = oracle::ProbeClean(mp4);
  EXPECT_TRUE(probe.clean) << probe.diagnostics;
  EXPECT_NE(probe.output.find("codec_type=data"), std::string::npos);
  EXPECT_NE(probe.diagnostics.find("Unsupported codec with id 0 for input stream"),
            std::string::npos)
      << "the notice this allowance is for";

  std::string damaged = ShortMdatCopy(dir, mp4);
  ASSERT_FALSE(damaged.empty());
  EXPECT_FALSE(oracle::ProbeClean(damaged).clean);
}

TEST(Oracle, ChangedVideoSampleByteChangesHashes) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  std::string mp4 = MuxFixtures(dir);
  std::string packets;
  ASSERT_EQ(oracle::RunCommand("ffprobe -v error -select_streams v:0 -show_entries "
                               "packet=pos,size -of csv=p=0 " + ShellQuote(mp4),
                               &packets, nullptr),
            0);
  // The last picture: its change cannot spread to later ones, so only its hash may differ.
  std::istringstream lines(packets);
  std::string line, last;
  while (std::getline(lines, line)) last = line;
  uint64_t size = 0, pos = 0;
  char comma = 0;
  ASSERT_TRUE(std::istringstream(last) >> size >> comma >> pos) << last;

  std::string file = ReadFile(mp4);
  ASSERT_LT(pos + size, file.size());
  file[pos + size / 2] ^= 0x10;
  std::string damaged = dir.File("changed_sample.mp4");
  ASSERT_TRUE(WriteFile(damaged, file));

  std::vector<std::string> before = oracle::VideoHashes(mp4);
  std::vector<std::string> after = oracle::VideoHashes(damaged);
  ASSERT_EQ(before.size(), 75u);
  EXPECT_NE(after, before);
}

TEST(Oracle, MissingStreamsGiveEmptyResults) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  std::string missing = dir.File("missing.mp4");
  EXPECT_FALSE(oracle::ProbeClean(missing).clean);
  EXPECT_NE(oracle::ProbeClean(missing).exit_code, 0);
  EXPECT_TRUE(oracle::VideoHashes(missing).empty());
  EXPECT_TRUE(oracle::AudioMd5(missing).empty());
  EXPECT_TRUE(oracle::VideoHashes(oracle::FixturePath("aac_lc.adts")).empty()) << "no video";
  EXPECT_TRUE(oracle::AudioMd5(oracle::FixturePath("h264_nobframes.264"), "h264").empty())
      << "no audio";
}

}  // namespace
