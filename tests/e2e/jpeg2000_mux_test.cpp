// End to end: raw JPEG 2000 codestreams and JP2 files muxed by the sample host into MP4 and
// Motion JPEG 2000 files that ffmpeg decodes to the pictures of the input, one sync sample of
// 1/25 s per picture in an 'mj2c' entry.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"
#include "e2e/engine_test_host.h"
#include "mp4mux.h"
#include "support/memory_bufstream.h"

namespace {

using enginetest::Box;
using enginetest::FindBox;
using enginetest::ReadBe;
using oracle::ShellQuote;

// Mp4Output runs each of these through ExpectPictures, which expects exactly eight pictures of
// 160x120, so a fixture added here has to match that.
const char* const kAllFixtures[] = {"jpeg2000_160x120.j2k", "jpeg2000_openjpeg.j2k", "jpeg2000_comment_eoc.j2k",
                                    "jpeg2000_160x120.jp2"};

// What the video track of a written file says.
struct VideoTrack {
  // Stays empty when no 'mj2c' entry was found, which is how a caller tells a missing track from a
  // read one.
  std::string entryType;
  std::string compressorName;
  std::string configurationType;
  uint64_t ihdrHeight = 0;
  uint64_t ihdrWidth = 0;
  uint64_t timescale = 0;
  // The 24-bit flags of the track header, without the version byte before them.
  uint64_t tkhdFlags = 0;
  // True if the track has an 'stss' box. In this file format its absence means that every sample
  // is a sync sample.
  bool hasSyncTable = false;
};

// Walks moov and its trak boxes, keeps to the tracks whose first sample entry is 'mj2c', and reads
// the fields at fixed offsets from there. Without such a track the defaults are returned; with
// several, the later one overwrites the earlier.
VideoTrack ReadVideoTrack(const std::string& bytes) {
  VideoTrack track;
  for (const Box& top : enginetest::WalkBoxes(bytes, 0, bytes.size())) {
    if (top.type != "moov") continue;
    for (const Box& trak : enginetest::WalkBoxes(bytes, top.offset + 8, top.offset + top.size)) {
      Box stsd, mdhd, tkhd, stss;
      const uint64_t begin = trak.offset + 8, end = trak.offset + trak.size;
      if (trak.type != "trak" || !FindBox(bytes, begin, end, "stsd", &stsd)) continue;
      // The first sample entry follows the 8-byte box header, 4 bytes of version and flags and the
      // 4-byte entry count of 'stsd'.
      const uint64_t entry = stsd.offset + 16;
      if (bytes.substr(entry + 4, 4) != "mj2c") continue;
      track.entryType = "mj2c";
      // A visual sample entry has 16 bytes of header, reserved bytes and data reference index,
      // then 34 bytes up to the compressor name. That name is a 32-byte field whose first byte is
      // the length of the text.
      const uint64_t name = entry + 16 + 34;
      track.compressorName = bytes.substr(name + 1, static_cast<uint8_t>(bytes[name]));
      // The fixed part of the entry is 16 + 34 + 32 + 4 = 86 bytes, with depth and a predefined
      // field after the name; the first child box starts there.
      const uint64_t jp2h = entry + 86;
      track.configurationType = bytes.substr(jp2h + 4, 4);
      // Takes 'ihdr' to be the first child: 8 bytes of outer header and 8 of its own put the
      // height at 16 and the width at 20.
      track.ihdrHeight = ReadBe(bytes, jp2h + 16, 4);
      track.ihdrWidth = ReadBe(bytes, jp2h + 20, 4);
      // Offset 20 is the timescale of a version 0 'mdhd': header 8, version and flags 4, two
      // 32-bit times of 4 each. A version 1 box has 64-bit times and would need another offset.
      if (FindBox(bytes, begin, end, "mdhd", &mdhd)) track.timescale = ReadBe(bytes, mdhd.offset + 20, 4);
      // Skips the 8-byte header and the version byte to reach the three flag bytes.
      if (FindBox(bytes, begin, end, "tkhd", &tkhd)) track.tkhdFlags = ReadBe(bytes, tkhd.offset + 9, 3);
      track.hasSyncTable = FindBox(bytes, begin, end, "stss", &stss);
    }
  }
  return track;
}

// The video packets ffprobe lists: each one's duration and flags.
std::vector<std::string> VideoPackets(const oracle::ProbeResult& probe) {
  std::vector<std::string> packets;
  for (const std::string& line : oracle::Lines(probe.output)) {
    // rfind with position 0 matches only at the start of the line, so this is a prefix test that
    // drops audio packets and other sections.
    if (line.rfind("packet|codec_type=video", 0) != 0) continue;
    const size_t duration = line.find("duration_time="), flags = line.find("flags=");
    // Eight characters are "flags=" and the first two flags, so a packet gives
    // "duration_time=0.040000 flags=K_" and whatever follows the second flag is ignored.
    packets.push_back(line.substr(duration, line.find('|', duration) - duration) + " " + line.substr(flags, 8));
  }
  return packets;
}

// The decoded pictures of an input, decoded once per test program.
const std::vector<std::string>& SourceHashes(const std::string& input) {
  // Keyed by input path. The returned reference remains valid while further inputs are added,
  // because a std::map does not move its elements.
  static std::map<std::string, std::vector<std::string>> decoded;
  auto it = decoded.find(input);
  if (it == decoded.end()) it = decoded.emplace(input, oracle::VideoHashes(input, "j2k_pipe")).first;
  return it->second;
}

// Checks an output that should run at 25 pictures per second: clean probe, same decoded pictures
// as the input, packet durations and flags, then the boxes. The ASSERT leaves only this function,
// so the calling test goes on after it.
void ExpectPictures(const std::string& out, const std::string& input, const std::string& context) {
  const oracle::ProbeResult probe = oracle::ProbeClean(out);
  EXPECT_TRUE(probe.clean) << context << ": " << probe.diagnostics;
  const std::vector<std::string>& source = SourceHashes(input);
  // Fixes the count before the comparison, since two empty lists of hashes would also be equal.
  ASSERT_EQ(8u, source.size()) << context;
  EXPECT_EQ(source, oracle::VideoHashes(out)) << context;
  EXPECT_EQ(std::vector<std::string>(8, "duration_time=0.040000 flags=K_"), VideoPackets(probe)) << context;
  const VideoTrack track = ReadVideoTrack(oracle::ReadFile(out));
  EXPECT_EQ("mj2c", track.entryType) << context;
  EXPECT_EQ("Motion JPEG2000", track.compressorName) << context;
  EXPECT_EQ("jp2h", track.configurationType) << context;
  EXPECT_EQ(120u, track.ihdrHeight) << context;
  EXPECT_EQ(160u, track.ihdrWidth) << context;
  // At 25000 ticks per second one picture lasts 1000 ticks, which is the 0.040000 s expected
  // above.
  EXPECT_EQ(25000u, track.timescale) << context;
}

TEST(Jpeg2000Mux, Mp4Output) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  for (const char* fixture : kAllFixtures) {
    // The trailing space separates the option from the "-o" appended to it.
    for (const char* mode : {"", "--moov-first "}) {
      const std::string out = dir.File("out.mp4");
      const std::string input = oracle::FixturePath(fixture);
      ASSERT_EQ(0, aace2e::RunHost(mode + std::string("-o ") + ShellQuote(out) + " " + ShellQuote(input)));
      ExpectPictures(out, input, fixture + std::string(" ") + mode);
      const VideoTrack track = ReadVideoTrack(oracle::ReadFile(out));
      // 7 is enabled (1), in movie (2) and in preview (4); the Motion JPEG 2000 test expects 3,
      // without the preview bit.
      EXPECT_EQ(7u, track.tkhdFlags);
    }
  }
}

// Covers both presets with raw and JP2 input, with and without audio and with either placement of
// moov, as a selection and not as the full product. Beyond the shared picture checks it pins the
// leading bytes, the track flags and the missing sync table.
TEST(Jpeg2000Mux, MotionJpeg2000Output) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string audio = oracle::FixturePath("aac_lc.adts");
  const std::string audioMd5 = oracle::AudioMd5(audio);
  // An empty digest would make the audio comparison below meaningless.
  ASSERT_FALSE(audioMd5.empty());
  struct Case {
    const char* preset;
    const char* fixture;
    const char* mode;
    bool withAudio;
  } cases[] = {
      {"0x7102", "jpeg2000_160x120.j2k", "", false},
      {"0x7102", "jpeg2000_160x120.jp2", "", true},
      {"0x7102", "jpeg2000_160x120.j2k", "--moov-first ", true},
      {"0x7102", "jpeg2000_160x120.jp2", "--moov-first ", false},
      {"0x2", "jpeg2000_160x120.jp2", "", false},
      {"0x2", "jpeg2000_160x120.j2k", "--moov-first ", true},
  };
  for (const Case& c : cases) {
    const std::string context = std::string(c.preset) + " " + c.fixture + " " + c.mode + (c.withAudio ? "with audio" : "");
    const std::string out = dir.File("out.mj2");
    const std::string input = oracle::FixturePath(c.fixture);
    ASSERT_EQ(0, aace2e::RunHost("-p " + std::string(c.preset) + " " + c.mode + "-o " + ShellQuote(out) + " " +
                                 ShellQuote(input) + (c.withAudio ? " " + ShellQuote(audio) : "")))
        << context;
    const std::string bytes = oracle::ReadFile(out);
    // The two boxes compared next take 12 + 24 = 36 bytes; substr throws if its start lies beyond
    // the end of a shorter file.
    ASSERT_GT(bytes.size(), 36u);
    // The signature box comes first. The explicit length 12 is needed because the literal contains
    // zero bytes, which would otherwise end the string at once.
    EXPECT_EQ(std::string("\x00\x00\x00\x0C" "jP  " "\x0D\x0A\x87\x0A", 12), bytes.substr(0, 12)) << context;
    // 0x18 is 24 bytes: header 8, major brand 4, minor version 4 and two compatible brands of 4.
    // The literal is split after \x18 because the 'f' of "ftyp" is a hex digit and would be read
    // as part of the escape.
    EXPECT_EQ(std::string("\x00\x00\x00\x18" "ftyp" "mjp2" "\x00\x00\x00\x00" "mjp2" "mj2s", 24), bytes.substr(12, 24))
        << context;
    ExpectPictures(out, input, context);
    const VideoTrack track = ReadVideoTrack(bytes);
    EXPECT_EQ(3u, track.tkhdFlags) << context;
    // With no 'stss' all samples count as sync samples, which agrees with the K flag
    // ExpectPictures wants on each packet.
    EXPECT_FALSE(track.hasSyncTable) << context;
    if (c.withAudio) {
      EXPECT_EQ(audioMd5, oracle::AudioMd5(out)) << context;
    }
  }
}

// ExpectPictures does not fit here, as it demands a clean probe and packet durations. This test
// checks the exit code, tolerates one known message, and compares pictures, presentation times and
// audio itself.
TEST(Jpeg2000Mux, FragmentedOutput) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string audio = oracle::FixturePath("aac_lc.adts");
  for (const char* preset : {"0", "0x7102"}) {
    for (const char* fixture : {"jpeg2000_160x120.j2k", "jpeg2000_160x120.jp2"}) {
      const std::string context = std::string(preset) + " " + fixture;
      const std::string out = dir.File("frag.mp4");
      const std::string input = oracle::FixturePath(fixture);
      ASSERT_EQ(0, aace2e::RunHost("-p " + std::string(preset) + " --fragmented -o " + ShellQuote(out) + " " +
                                   ShellQuote(input) + " " + ShellQuote(audio)))
          << context;
      const oracle::ProbeResult probe = oracle::ProbeClean(out);
      EXPECT_EQ(0, probe.exit_code) << context;
      // One 'sdtp' per track fragment is legal; ffmpeg keeps one per track and says so.
      for (const std::string& line : oracle::Lines(probe.diagnostics)) {
        EXPECT_NE(std::string::npos, line.find("Duplicated SDTP atom")) << line;
      }
      EXPECT_EQ(SourceHashes(input), oracle::VideoHashes(out)) << context;
      // ffprobe gives fragment samples of codecs without a parser no duration: the times of
      // the pictures show their steps.
      std::vector<std::string> times;
      for (const std::string& line : oracle::Lines(probe.output)) {
        if (line.rfind("packet|codec_type=video", 0) != 0) continue;
        const size_t pts = line.find("pts_time=");
        times.push_back(line.substr(pts, line.find('|', pts) - pts));
      }
      // Eight pictures at 25 per second: picture n is at n * 0.04 s, so the last is at 7 * 0.04 =
      // 0.28 s.
      const std::vector<std::string> steps = {"pts_time=0.000000", "pts_time=0.040000", "pts_time=0.080000",
                                              "pts_time=0.120000", "pts_time=0.160000", "pts_time=0.200000",
                                              "pts_time=0.240000", "pts_time=0.280000"};
      EXPECT_EQ(steps, times) << context;
      EXPECT_EQ(oracle::AudioMd5(audio), oracle::AudioMd5(out)) << context;
    }
  }
}

// Needs the muxer's error text, so it runs the binary through RunCommand and captures its error
// output. Nothing is decoded, hence no REQUIRE_ORACLE.
TEST(Jpeg2000Mux, MotionJpeg2000RefusesOtherVideo) {
  oracle::TempDir dir;
  const std::string out = dir.File("out.mj2");
  std::string err;
  const int code = oracle::RunCommand(std::string(MP4MUX_BINARY_DIR) + "/mp4mux -q -p 0x7102 -o " + ShellQuote(out) +
                                          " " + ShellQuote(oracle::FixturePath("h264_nobframes.264")),
                                      nullptr, &err);
  EXPECT_NE(0, code);
  EXPECT_NE(std::string::npos, err.find("Not video codec for MJ2 setting")) << err;
}

TEST(Jpeg2000Mux, RateFromTheInputVideoTimescale) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  for (const char* fixture : {"jpeg2000_160x120.j2k", "jpeg2000_160x120.jp2"}) {
    enginetest::MuxOptions options;
    // 30 here turns into a track timescale of 30000, with 1000 ticks or 0.033333 s per picture, in
    // place of the 25 per second the other tests see.
    options.input_video_timescale = 30;
    const std::string out = dir.File("out.mp4");
    const enginetest::MuxResult result = enginetest::MuxFiles({oracle::FixturePath(fixture)}, out, options);
    ASSERT_EQ(0, result.run) << fixture;
    ASSERT_EQ(0, result.done) << fixture;
    const oracle::ProbeResult probe = oracle::ProbeClean(out);
    EXPECT_TRUE(probe.clean) << probe.diagnostics;
    for (const std::string& packet : VideoPackets(probe)) EXPECT_EQ("duration_time=0.033333 flags=K_", packet);
    EXPECT_EQ(30000u, ReadVideoTrack(oracle::ReadFile(out)).timescale) << fixture;
  }
}

TEST(Jpeg2000Mux, ReadSizesGiveTheSameFile) {
  oracle::TempDir dir;
  for (const char* fixture : {"jpeg2000_160x120.j2k", "jpeg2000_160x120.jp2"}) {
    std::vector<std::string> files;
    // One byte at a time splits every marker and length field across reads, 7 gives unaligned
    // cuts, and 4096 is a larger block.
    for (uint32_t size : {1u, 7u, 4096u}) {
      enginetest::MuxOptions options;
      options.data_ctr = {size};
      const std::string out = dir.File("out" + std::to_string(size) + ".mp4");
      const enginetest::MuxResult result = enginetest::MuxFiles({oracle::FixturePath(fixture)}, out, options);
      ASSERT_EQ(0, result.run) << fixture << " " << size;
      files.push_back(enginetest::WithoutTimes(oracle::ReadFile(out)));
    }
    EXPECT_EQ(files[0], files[1]) << fixture;
    EXPECT_EQ(files[0], files[2]) << fixture;
    // Equal files could all lack the video track; this makes sure that an 'mj2c' entry is there.
    EXPECT_FALSE(ReadVideoTrack(files[0]).entryType.empty()) << fixture;
  }
}

// A host describes the codestreams itself and pushes them in pieces without times: the track
// takes the record's size, and its rate or 25 pictures per second without one.
TEST(Jpeg2000Mux, HostRecord) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string input = oracle::FixturePath("jpeg2000_160x120.j2k");
  const std::string bytes = oracle::ReadFile(input);
  for (double rate : {0.0, 30.0}) {
    const std::string out = dir.File("host.mp4");
    mp4_m_settings settings;
    mp4MuxDefaults(&settings, 0);
    MuxHandle* h = mp4MuxNew(nullptr, &settings);
    ASSERT_NE(nullptr, h);
    testsupport::MemoryBufstream pushed;
    pushed.stream()->owner = &pushed;
    // The stream is added before the file is initialised, and both come before any push; a failure
    // here skips all the pushes below.
    bool ok = mp4MuxAddStream(h, nullptr, pushed.stream()) == 0 && mp4MuxInitFile(h, 0, out.c_str()) == 0;
    bufstream_tt* bs = pushed.stream();
    // Value initialisation zeroes each field that is not set below.
    mp4_stream_info record{};
    record.handler = 0x76696465;  // 'vide'
    record.codec = 0x6A703263;    // "jp2c"
    record.rate = rate;
    record.width = 160;
    record.height = 120;
    ok = ok && bs->aux_request(bs, 0, MP4MUX_PUSH_STREAM_INFO, &record, sizeof record) == 0;
    // Pieces are cut every 4096 bytes regardless of where a picture ends, so finding the picture
    // boundaries is left to the muxer. The last piece is shorter, as substr stops at the end.
    for (size_t at = 0; ok && at < bytes.size(); at += 4096) {
      const std::string piece = bytes.substr(at, 4096);
      // The record points into `piece`, which lives only until the end of this pass of the loop.
      mp4_data_record data{reinterpret_cast<const uint8_t*>(piece.data()), static_cast<uint32_t>(piece.size()),
                           nullptr, 0};
      ok = bs->aux_request(bs, 0, MP4MUX_PUSH_SAMPLE, &data, sizeof data) == 0;
    }
    // mp4MuxDone stands left of && so that it runs even after a failed push, then with 1 as its
    // argument; an earlier failure still keeps ok false.
    ok = mp4MuxDone(h, ok ? 0 : 1) == 0 && ok;
    // Freed before the ASSERT, which returns from the test on failure and would leak the handle.
    mp4MuxFree(h);
    ASSERT_TRUE(ok) << rate;
    const oracle::ProbeResult probe = oracle::ProbeClean(out);
    EXPECT_TRUE(probe.clean) << probe.diagnostics;
    EXPECT_EQ(SourceHashes(input), oracle::VideoHashes(out));
    const std::string duration = rate == 30.0 ? "duration_time=0.033333" : "duration_time=0.040000";
    EXPECT_EQ(std::vector<std::string>(8, duration + " flags=K_"), VideoPackets(probe)) << rate;
    const VideoTrack track = ReadVideoTrack(oracle::ReadFile(out));
    EXPECT_EQ(160u, track.ihdrWidth);
    EXPECT_EQ(rate == 30.0 ? 30000u : 25000u, track.timescale);
  }
}

}  // namespace
