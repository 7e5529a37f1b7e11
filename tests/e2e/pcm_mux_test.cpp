// End to end: WAVE files, the library's "LPCM" and "AES3" framings and raw samples described
// by a host record become 'sowt' and 'twos' tracks that decode to the samples they came from,
// in every output mode, beside H.264, and under the Sony PCM preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"
#include "e2e/engine_box_walk.h"
#include "e2e/oracle.h"
#include "mp4mux.h"
#include "e2e/host_push.h"

namespace {

using aace2e::Ffprobe;
using aace2e::Output;
using aace2e::RunHost;
using oracle::ShellQuote;

// md5 of the decoded samples, 24-bit ones as s32le; "" when ffmpeg fails.
std::string SamplesMd5(const std::string& file, uint32_t bits, const std::string& input_options = "") {
  const std::string format = bits == 24 ? "s32le" : "s16le";
  return Output("ffmpeg -v error " + input_options + " -i " + ShellQuote(file) + " -map 0:a -f " + format +
                " - | md5sum");
}

std::string Fixture(const std::string& name) { return oracle::ReadFile(oracle::FixturePath(name)); }

// The WAVE file with a LIST chunk in front of the samples and another after them.
std::string WithListChunks(const std::string& wav) {
  const size_t data = wav.find("data", 12);
  // An odd size: a pad byte follows.
  const std::string list = std::string("LIST\x0b\0\0\0", 8) + "INFOISFTabc" + std::string(1, '\0');
  std::string out = wav.substr(0, data) + list + wav.substr(data) + std::string("LIST\x04\0\0\0abcd", 12);
  const uint32_t riff = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(riff >> (8 * i));
  return out;
}

struct InputCase {
  const char* name;
  std::string bytes;           // the input file
  std::string reference;       // the file ffmpeg decodes for comparison
  std::string referenceInput;  // ffmpeg options in front of the reference
  const char* codec;
  const char* rate;
  const char* channels;
  uint32_t bits;
  bool everyMode = false;  // also movie-first and fragmented
};

std::vector<InputCase> InputCases() {
  const std::string s16 = Fixture("entries_pcm_48k_s16.wav");
  const std::string s16be = Fixture("pcm_48000_stereo.s16be");
  const std::string s24be = Fixture("pcm_48000_stereo.s24be");
  const std::string rawBe = "-f s16be -ar 48000 -ac 2";
  const std::string raw24 = "-f s24be -ar 48000 -ac 2";
  return {
      {"WAVE 48 kHz stereo", s16, s16, "", "pcm_s16le", "48000", "2", 16, true},
      {"WAVE 44.1 kHz mono", Fixture("pcm_44100_mono.wav"), Fixture("pcm_44100_mono.wav"), "", "pcm_s16le", "44100",
       "1", 16},
      {"WAVE 5.1 extensible", Fixture("pcm_48000_5_1.wav"), Fixture("pcm_48000_5_1.wav"), "", "pcm_s16le", "48000",
       "6", 16},
      {"WAVE 96 kHz 24-bit", Fixture("entries_pcm_96k_s24.wav"), Fixture("entries_pcm_96k_s24.wav"), "", "pcm_s24le",
       "96000", "2", 24, true},
      {"WAVE with LIST chunks", WithListChunks(s16), s16, "", "pcm_s16le", "48000", "2", 16},
      {"WAVE after 3 junk bytes", "RIF" + s16, s16, "", "pcm_s16le", "48000", "2", 16},
      {"LPCM 16-bit", std::string("LPCM\x04\0\0", 7) + s16be, s16be, rawBe, "pcm_s16be", "48000", "2", 16},
      {"LPCM 24-bit", std::string("LPCM\x44\0\0", 7) + s24be, s24be, raw24, "pcm_s24be", "48000", "2", 24, true},
      {"AES3 16-bit", std::string("AES3\x0b\x01\0\0", 8) + s16be, s16be, rawBe, "pcm_s16be", "48000", "2", 16},
      {"AES3 24-bit", std::string("AES3\x0c\x11\0\0", 8) + s24be, s24be, raw24, "pcm_s24be", "48000", "2", 24},
  };
}

TEST(PcmMux, EveryFramingDecodesToItsSamples) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  for (const InputCase& c : InputCases()) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.File("in.pcm");
    const std::string ref = dir.File("ref.pcm");
    ASSERT_TRUE(oracle::WriteFile(in, c.bytes));
    ASSERT_TRUE(oracle::WriteFile(ref, c.reference));
    const std::string expected = SamplesMd5(ref, c.bits, c.referenceInput);
    ASSERT_FALSE(expected.empty());
    for (const char* mode : {"", "--moov-first ", "--fragmented "}) {
      if (*mode && !c.everyMode) continue;
      SCOPED_TRACE(mode);
      const std::string out = dir.File("out.mp4");
      ASSERT_EQ(RunHost(std::string(mode) + "-o " + ShellQuote(out) + " " + ShellQuote(in)), 0);
      const oracle::ProbeResult probe = oracle::ProbeClean(out);
      EXPECT_TRUE(probe.clean) << probe.diagnostics;
      EXPECT_EQ(Ffprobe("-show_entries stream=codec_name,sample_rate,channels,bits_per_sample -of csv=p=0", out),
                std::string(c.codec) + "," + c.rate + "," + c.channels + "," + std::to_string(c.bits) + "\n");
      EXPECT_EQ(SamplesMd5(out, c.bits), expected);
    }
  }
}

TEST(PcmMux, RefusesWaveFilesOfOtherSampleFormats) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string in = dir.File("float.wav");
  ASSERT_EQ(oracle::RunCommand("ffmpeg -v error -f lavfi -i sine=duration=0.2 -c:a pcm_f32le -fflags +bitexact " +
                                   ShellQuote(in),
                               nullptr, nullptr),
            0);
  std::string err;
  EXPECT_EQ(oracle::RunCommand(std::string(MP4MUX_BINARY_DIR) + "/mp4mux -o " + ShellQuote(dir.File("o.mp4")) +
                                   " " + ShellQuote(in),
                               nullptr, &err),
            1);
  EXPECT_NE(err.find("WAVE format tag 0x0003 is not integer PCM of 16 or 24 bits"), std::string::npos) << err;
}

// The chunks of each track in file order: {track, samples (PCM frames for sound)}.
std::vector<std::pair<int, uint64_t>> ChunkOrder(const std::string& file) {
  const std::string bytes = oracle::ReadFile(file);
  struct Chunk {
    uint64_t offset;
    int track;
    uint64_t samples;
  };
  std::vector<Chunk> chunks;
  enginetest::Box moov;
  if (!enginetest::FindBox(bytes, 0, bytes.size(), "moov", &moov)) return {};
  int track = 0;
  for (const enginetest::Box& trak : enginetest::WalkBoxes(bytes, moov.offset + 8, moov.offset + moov.size)) {
    if (trak.type != "trak") continue;
    ++track;
    enginetest::Box stco, stsc;
    if (!enginetest::FindBox(bytes, trak.offset + 8, trak.offset + trak.size, "stco", &stco) ||
        !enginetest::FindBox(bytes, trak.offset + 8, trak.offset + trak.size, "stsc", &stsc)) {
      return {};
    }
    const uint64_t count = enginetest::ReadBe(bytes, stco.offset + 12, 4);
    const uint64_t entries = enginetest::ReadBe(bytes, stsc.offset + 12, 4);
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t samples = 0;
      for (uint64_t e = 0; e < entries; ++e) {
        if (enginetest::ReadBe(bytes, stsc.offset + 16 + 12 * e, 4) <= i + 1) {
          samples = enginetest::ReadBe(bytes, stsc.offset + 20 + 12 * e, 4);
        }
      }
      chunks.push_back({enginetest::ReadBe(bytes, stco.offset + 16 + 4 * i, 4), track, samples});
    }
  }
  std::sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.offset < b.offset; });
  std::vector<std::pair<int, uint64_t>> order;
  for (const Chunk& c : chunks) order.emplace_back(c.track, c.samples);
  return order;
}

TEST(PcmMux, InterleavesWithH264) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string video = oracle::FixturePath("h264_nobframes.264");
  const std::string audio = oracle::FixturePath("entries_pcm_48k_s16.wav");
  const std::string out = dir.File("av.mp4");
  ASSERT_EQ(RunHost("-o " + ShellQuote(out) + " " + ShellQuote(video) + " " + ShellQuote(audio)), 0);
  const oracle::ProbeResult probe = oracle::ProbeClean(out);
  EXPECT_TRUE(probe.clean) << probe.diagnostics;
  EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(video, true));
  EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(audio));
  // 25 fps video in chunks of 10 pictures; each audio chunk holds the same 0.4 s.
  const std::vector<std::pair<int, uint64_t>> order = ChunkOrder(out);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], std::make_pair(1, uint64_t{10}));
  EXPECT_EQ(order[1], std::make_pair(2, uint64_t{19200}));

}

// Pushes raw samples under a host record in 4096-byte pieces without times; true when every
// push and the finish succeeded.
bool PushRawSamples(const std::string& samples, const char* codec, uint32_t bits, int32_t preset,
                    const std::string& out) {
  mp4_stream_info record{};
  record.handler = 0x736F756E;  // 'soun'
  record.codec = static_cast<uint32_t>(codec[0]) << 24 | static_cast<uint32_t>(codec[1]) << 16 |
                 static_cast<uint32_t>(codec[2]) << 8 | static_cast<uint32_t>(codec[3]);
  record.rate = 48000;
  record.channels = 2;
  record.sample_size = bits;
  std::vector<std::string> pieces;
  for (size_t at = 0; at < samples.size(); at += 4096) pieces.push_back(samples.substr(at, 4096));
  return e2ehost::PushUnderRecord(record, preset, pieces, nullptr, out);
}

TEST(PcmMux, HostRecordsOfRawSamples) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const struct {
    const char* codec;
    const char* fixture;
    const char* format;
    uint32_t bits;
  } cases[] = {
      {"sowt", "pcm_48000_stereo.s16le", "s16le", 16},
      {"twos", "pcm_48000_stereo.s16be", "s16be", 16},
      {"lpcm", "pcm_48000_stereo.s24be", "s24be", 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    const std::string out = dir.File("raw.mp4");
    ASSERT_TRUE(PushRawSamples(Fixture(c.fixture), c.codec, c.bits, 0, out));
    const oracle::ProbeResult probe = oracle::ProbeClean(out);
    EXPECT_TRUE(probe.clean) << probe.diagnostics;
    EXPECT_EQ(SamplesMd5(out, c.bits),
              SamplesMd5(oracle::FixturePath(c.fixture), c.bits, std::string("-f ") + c.format + " -ar 48000 -ac 2"));
  }
}

// The payload of every box of the given type in the file, in order, below the movie box.
std::string Payloads(const std::string& bytes, uint64_t begin, uint64_t end, const std::string& type) {
  std::string out;
  for (const enginetest::Box& box : enginetest::WalkBoxes(bytes, begin, end)) {
    if (box.type == type) out += bytes.substr(box.offset + 8, box.size - 8);
    if (box.type == "moov" || box.type == "trak" || box.type == "mdia" || box.type == "minf" || box.type == "stbl") {
      out += Payloads(bytes, box.offset + 8, box.offset + box.size, type);
    }
  }
  return out;
}

TEST(PcmMux, SonyPcmPresetWritesBigEndianSamples) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string wav = oracle::FixturePath("entries_pcm_48k_s16.wav");
  const std::string out = dir.File("sony.mp4");
  ASSERT_EQ(RunHost("-p 5 -o " + ShellQuote(out) + " " + ShellQuote(wav)), 0);
  const oracle::ProbeResult probe = oracle::ProbeClean(out);
  EXPECT_TRUE(probe.clean) << probe.diagnostics;
  EXPECT_EQ(Ffprobe("-show_entries stream=codec_name,codec_tag_string -of csv=p=0", out), "pcm_s16be,twos\n");
  EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(wav));
  const std::string bytes = oracle::ReadFile(out);
  const std::vector<enginetest::Box> top = enginetest::WalkBoxes(bytes, 0, bytes.size());
  ASSERT_GE(top.size(), 4u);
  EXPECT_EQ(top[0].type, "ftyp");
  EXPECT_EQ(bytes.substr(top[0].offset + 8, 16), std::string("mp42\0\0\0\0mp42\0\0\0\0", 16));
  EXPECT_EQ(top[1].type, "free");
  EXPECT_EQ(top[1].size, 8u);
  EXPECT_EQ(top[2].type, "mdat");
  // The movie counts in the audio's timescale when there is no video.
  EXPECT_EQ(enginetest::ReadBe(Payloads(bytes, 0, bytes.size(), "mvhd"), 12, 4), 48000u);

  // The same samples pushed raw under a host record give the same media and tables.
  const std::string pushed = dir.File("pushed.mp4");
  const std::string samples = oracle::ReadFile(wav).substr(44);
  ASSERT_TRUE(PushRawSamples(samples, "sowt", 16, 5, pushed));
  const std::string again = oracle::ReadFile(pushed);
  for (const char* type : {"mdat", "stsd", "stts", "stsc", "stsz", "stco", "elst"}) {
    EXPECT_EQ(Payloads(again, 0, again.size(), type), Payloads(bytes, 0, bytes.size(), type)) << type;
  }
}

// A WAVE file of the raw 1-s fixture repeated `seconds` times.
std::string RepeatedWave(uint32_t seconds) {
  const std::string raw = Fixture("pcm_48000_stereo.s16le");
  std::string samples;
  for (uint32_t i = 0; i < seconds; ++i) samples += raw;
  auto le = [](uint32_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    return b;
  };
  const std::string fmt = le(1, 2) + le(2, 2) + le(48000, 4) + le(192000, 4) + le(4, 2) + le(16, 2);
  const std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(static_cast<uint32_t>(samples.size()), 4) + samples;
  return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

// Each sample holds one picture's audio, at 29.97 Hz in the five-picture cadence (1602, 1601,
// 1602, 1601, 1602 sample frames), and each audio chunk, written in front of its group of
// pictures, the samples of those pictures; groups of 10 and 12 pictures with B-pictures at
// 25 Hz alike.
TEST(PcmMux, SonyPcmPresetWithMpeg2Video) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string wav = dir.File("in.wav");
  ASSERT_TRUE(oracle::WriteFile(wav, RepeatedWave(10)));
  const struct {
    const char* video;
    bool ntsc;
    bool audioFirst;  // the audio is set up before the video exists
  } cases[] = {{"mpeg2_2997.m2v", true, false}, {"mpeg2_2997.m2v", true, true}, {"mpeg2_bframes.m2v", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.video) + (c.audioFirst ? ", audio first" : ""));
    const std::string video = oracle::FixturePath(c.video);
    const std::string out = dir.File("sony.mp4");
    const std::string inputs = c.audioFirst ? ShellQuote(wav) + " " + ShellQuote(video) : ShellQuote(video) + " " + ShellQuote(wav);
    ASSERT_EQ(RunHost("-p 5 -o " + ShellQuote(out) + " " + inputs), 0);
    const oracle::ProbeResult probe = oracle::ProbeClean(out);
    EXPECT_TRUE(probe.clean) << probe.diagnostics;
    EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(video, "mpegvideo"));
    EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(wav));
    EXPECT_EQ(Ffprobe("-select_streams a -show_entries stream=codec_tag_string -of csv=p=0", out), "twos\n");

    const std::string bytes = oracle::ReadFile(out);
    const std::vector<enginetest::Box> top = enginetest::WalkBoxes(bytes, 0, bytes.size());
    ASSERT_GE(top.size(), 4u);
    EXPECT_EQ(bytes.substr(top[0].offset + 8, 16), std::string("mp42\0\0\0\0mp42\0\0\0\0", 16));
    EXPECT_EQ(top[1].type, "free");
    EXPECT_EQ(top[1].size, 8u);
    EXPECT_EQ(top[2].type, "mdat");
    // The movie counts in the video's timescale.
    const std::string mdhd = Payloads(bytes, 0, bytes.size(), "mdhd");
    EXPECT_EQ(enginetest::ReadBe(Payloads(bytes, 0, bytes.size(), "mvhd"), 12, 4), enginetest::ReadBe(mdhd, 12, 4));

    const std::vector<std::pair<int, uint64_t>> order = ChunkOrder(out);
    ASSERT_GE(order.size(), 4u);
    uint64_t picture = 0, audioFrames = 0;
    // Audio and video chunks take turns until the shorter stream ends.
    for (size_t i = 0; i + 1 < order.size() && order[i].first == 2 && order[i + 1].first == 1; i += 2) {
      SCOPED_TRACE(i);
      uint64_t expected = 0;
      for (uint64_t k = 0; k < order[i + 1].second; ++k, ++picture) {
        expected += !c.ntsc ? 1920 : (picture % 5 == 1 || picture % 5 == 3) ? 1601 : 1602;
      }
      if (audioFrames + expected > 480000) break;  // the last chunk holds what is left
      EXPECT_EQ(order[i].second, expected);
      audioFrames += expected;
    }
    EXPECT_GE(picture, 96u);
  }
}

// Under the Sony PCM preset a DVD LPCM header in front of big-endian samples is taken as
// 48 kHz stereo 16-bit audio; elsewhere such data is no stream.
TEST(PcmMux, SonyPcmPresetTakesDvdLpcm) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string samples = Fixture("pcm_48000_stereo.s16be");
  const std::string in = dir.File("in.lpcm");
  ASSERT_TRUE(oracle::WriteFile(in, std::string("\x01\x00\x04\x00\x01\x80", 6) + samples));
  const std::string out = dir.File("dvd.mp4");
  ASSERT_EQ(RunHost("-p 5 -o " + ShellQuote(out) + " " + ShellQuote(in)), 0);
  const oracle::ProbeResult probe = oracle::ProbeClean(out);
  EXPECT_TRUE(probe.clean) << probe.diagnostics;
  EXPECT_EQ(Ffprobe("-show_entries stream=codec_name,sample_rate,channels -of csv=p=0", out), "pcm_s16be,48000,2\n");
  EXPECT_EQ(SamplesMd5(out, 16), SamplesMd5(oracle::FixturePath("pcm_48000_stereo.s16be"), 16, "-f s16be -ar 48000 -ac 2"));
  EXPECT_NE(oracle::RunCommand(std::string(MP4MUX_BINARY_DIR) + "/mp4mux -q -o " + ShellQuote(out) + " " + ShellQuote(in),
                               nullptr, nullptr),
            0);
}

TEST(PcmMux, SonyPcmPresetRefusesH264AndAac) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  for (const char* input : {"h264_nobframes.264", "aac_lc.adts"}) {
    std::string err;
    EXPECT_EQ(oracle::RunCommand(std::string(MP4MUX_BINARY_DIR) + "/mp4mux -p 5 -q -o " +
                                     ShellQuote(dir.File("o.mp4")) + " " + ShellQuote(oracle::FixturePath(input)),
                                 nullptr, &err),
              1);
    EXPECT_NE(err.find("\nNot supported setting !!\n\n"), std::string::npos) << err;
  }
}

}  // namespace
