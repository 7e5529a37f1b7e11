// End to end: DTS core streams (16-bit words and the 14-bit packing) and DTS-HD streams muxed
// by the sample host become DTS tracks that ffmpeg decodes exactly as their sources, one
// packet per frame, with a 'ddts' box that describes the first frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"
#include "spl/dts/builders.h"
#include "spl/dts/dts_header.h"

namespace {

using aace2e::Ffprobe;
using oracle::ShellQuote;

// Runs the sample host with -q: a detected DTS stream says so once on stderr, and nothing
// else may be printed.
int RunHost(const std::string& args, const std::string& detected = "DTS was detected. Return code 0 \n") {
  std::string err;
  const int code = oracle::RunCommand(std::string(MP4MUX_BINARY_DIR) + "/mp4mux -q " + args, nullptr, &err);
  if (code == 0) {
    EXPECT_EQ(err, detected);
  }
  return code;
}

std::string StreamLine(const std::string& file) {
  return Ffprobe("-select_streams a:0 -show_entries stream=codec_name,sample_rate,channels -of csv=p=0", file);
}

std::string PacketCount(const std::string& file) {
  return Ffprobe("-select_streams a:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0", file);
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The core frames of a 16-bit stream, cut by their headers.
std::vector<std::vector<uint8_t>> CoreFrames(const std::string& stream) {
  std::vector<std::vector<uint8_t>> frames;
  const std::vector<uint8_t> bytes = Bytes(stream);
  for (size_t at = 0; at + 16 <= bytes.size();) {
    SPL_DTS::DTSHdr h;
    if (!h.Parse(bytes.data() + at, static_cast<int32_t>(bytes.size() - at))) break;
    frames.emplace_back(bytes.begin() + at, bytes.begin() + at + h.GetFrameBytes());
    at += h.GetFrameBytes();
  }
  return frames;
}

// The 48 kHz stereo fixture with an extension substream (one asset that adds nothing to the
// core) after every core frame: ffmpeg decodes the core of it, so the audio equals the
// fixture's.
std::string WithSubstreams(const std::string& stream) {
  std::string out;
  dts_test::SubstreamFields fields;
  fields.codingMode = 0;
  fields.coreExtensionMask = 0x001;  // the core substream alone
  fields.durationCode = 0;           // 512 samples, as the core frames
  const std::vector<uint8_t> substream = dts_test::Substream(fields);
  for (const std::vector<uint8_t>& frame : CoreFrames(stream)) out += Text(frame) + Text(substream);
  return out;
}

std::string Repacked14Bit(const std::string& stream) {
  std::string out;
  for (const std::vector<uint8_t>& frame : CoreFrames(stream)) out += Text(dts_test::Repack14Bit(frame));
  return out;
}

struct DtsCase {
  const char* name;
  std::string (*derive)(const std::string&);  // from the fixture, or null
  const char* fixture;
  const char* entry;
  bool decodesLikeFixture;  // ffmpeg decodes the derived stream as it decodes the fixture
};

const DtsCase kCases[] = {
    {"dts_48000_5_1.dts", nullptr, "dts_48000_5_1.dts", "dtsc", true},
    {"dts_48000_stereo.dts", nullptr, "dts_48000_stereo.dts", "dtsc", true},
    {"dts_44100_stereo.dts", nullptr, "dts_44100_stereo.dts", "dtsc", true},
    {"14-bit packing", Repacked14Bit, "dts_48000_stereo.dts", "dtsc", true},
    {"DTS-HD", WithSubstreams, "dts_48000_stereo.dts", "dtsh", true},
};

// The 'ddts' box of a file: its payload.
std::string DdtsPayload(const std::string& file) {
  const std::size_t at = file.find("ddts");
  if (at == std::string::npos || at < 4) return "";
  const uint64_t size = enginetest::ReadBe(file, at - 4, 4);
  return file.substr(at + 4, size - 8);
}

TEST(DtsMux, TracksDecodeAsTheirSourcesWithOnePacketPerFrame) {
  REQUIRE_ORACLE();
  for (const DtsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    oracle::TempDir dir;
    const std::string fixture = oracle::FixturePath(c.fixture);
    std::string in = fixture;
    if (c.derive) {
      in = dir.File("in.dts");
      ASSERT_TRUE(oracle::WriteFile(in, c.derive(oracle::ReadFile(fixture))));
    }
    for (const char* mode : {"", "--moov-first ", "--fragmented "}) {
      SCOPED_TRACE(mode);
      const std::string out = dir.File("out.mp4");
      const bool hd = std::string(c.entry) != "dtsc";
      ASSERT_EQ(RunHost(std::string(mode) + "-o " + ShellQuote(out) + " " + ShellQuote(in),
                        hd ? "DTS HD was detected. Return code 0 \n" : "DTS was detected. Return code 0 \n"),
                0);
      const oracle::ProbeResult probe = oracle::ProbeClean(out);
      EXPECT_TRUE(probe.clean) << probe.diagnostics;
      EXPECT_EQ(StreamLine(out), StreamLine(fixture));
      EXPECT_EQ(PacketCount(out), PacketCount(fixture));
      if (c.decodesLikeFixture) {
        EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(fixture));
      }
      const std::string copied = aace2e::Output("ffmpeg -v error -i " + ShellQuote(out) + " -map 0:a -c copy -f dts -");
      EXPECT_TRUE(copied == oracle::ReadFile(in)) << "the samples are the stream's frames";
      // Every packet lasts its frame's 512 samples: exactly in a timescale of the rate, within
      // a tick in the 100-ns timescale of fragmented output.
      const double ticksPerSecond = std::stod(Ffprobe("-select_streams a:0 -show_entries stream=time_base -of csv=p=0", out).substr(2));
      const double rate = std::stod(Ffprobe("-select_streams a:0 -show_entries stream=sample_rate -of csv=p=0", out));
      const std::string durations = Ffprobe("-select_streams a:0 -show_entries packet=duration -of csv=p=0", out);
      for (const std::string& line : oracle::Lines(durations)) {
        ASSERT_NEAR(std::stod(line), 512 * ticksPerSecond / rate, 1.0);
      }
      const std::string bytes = oracle::ReadFile(out);
      EXPECT_NE(bytes.find(c.entry), std::string::npos);
    }
  }
}

TEST(DtsMux, DdtsDescribesTheFirstCoreFrame) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string fixture = oracle::FixturePath("dts_48000_5_1.dts");
  const std::string out = dir.File("out.mp4");
  ASSERT_EQ(RunHost("-o " + ShellQuote(out) + " " + ShellQuote(fixture)), 0);
  const std::string ddts = DdtsPayload(oracle::ReadFile(out));
  ASSERT_EQ(ddts.size(), 20u);
  SPL_DTS::DTSHdr first;
  const std::string stream = oracle::ReadFile(fixture);
  ASSERT_TRUE(first.Parse(reinterpret_cast<const uint8_t*>(stream.data()), static_cast<int32_t>(stream.size())));
  EXPECT_EQ(enginetest::ReadBe(ddts, 0, 4), first.sampleRate);
  EXPECT_EQ(static_cast<uint8_t>(ddts[12]), first.GetBitsPerSample());
  const uint64_t bits = enginetest::ReadBe(ddts, 13, 4);  // FrameDuration .. StereoDownmix, RepresentationType
  EXPECT_EQ(bits >> 30, 0u) << "512 samples per frame";
  EXPECT_EQ((bits >> 25) & 0x1F, 1u) << "core only";
  EXPECT_EQ((bits >> 24) & 1, first.LFF != 0 ? 1u : 0u);
  EXPECT_EQ((bits >> 18) & 0x3F, first.AMODE);
  EXPECT_EQ((bits >> 4) & 0x3FFF, first.FSIZE + 1u);
  // Finishing measures the bit rates: bytes x 8 / seconds.
  const uint64_t average = enginetest::ReadBe(ddts, 8, 4);
  const uint64_t expected = static_cast<uint64_t>(stream.size()) * 8 * first.sampleRate /
                            (CoreFrames(stream).size() * 512);
  EXPECT_NEAR(static_cast<double>(average), static_cast<double>(expected), expected * 0.001);
}

TEST(DtsMux, BesideVideoAndFromADtsHdFile) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string video = oracle::FixturePath("h264_bframes.264");
  const std::string audio = oracle::FixturePath("dts_48000_stereo.dts");
  const std::string out = dir.File("av.mp4");
  ASSERT_EQ(RunHost("-o " + ShellQuote(out) + " " + ShellQuote(video) + " " + ShellQuote(audio)), 0);
  const oracle::ProbeResult probe = oracle::ProbeClean(out);
  EXPECT_TRUE(probe.clean) << probe.diagnostics;
  EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(video, true));
  EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(audio));

  // A .dtshd file: "DTSHDHDR" and header chunks before the stream, which is read from its
  // first frame on.
  const std::string stream = WithSubstreams(oracle::ReadFile(audio));
  std::string chunks = "DTSHDHDR";
  chunks += std::string("\0\0\0\0\0\0\0\x18", 8) + std::string(24, '\x11');
  chunks += "STRMDATA" + std::string("\0\0\0\0\0\0\0\0", 8);
  const std::string file = dir.File("in.dtshd");
  ASSERT_TRUE(oracle::WriteFile(file, chunks + stream));
  const std::string fromFile = dir.File("file.mp4");
  ASSERT_EQ(RunHost("-o " + ShellQuote(fromFile) + " " + ShellQuote(file), "DTS HD was detected. Return code 0 \n"), 0);
  const std::string copied = aace2e::Output("ffmpeg -v error -i " + ShellQuote(fromFile) + " -map 0:a -c copy -f dts -");
  EXPECT_TRUE(copied == stream) << "no header bytes in the first sample";
}

}  // namespace
