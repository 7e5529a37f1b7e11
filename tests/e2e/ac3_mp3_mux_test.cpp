// End to end: AC-3, E-AC-3 and MPEG audio fixtures muxed by the sample host in every output
// mode decode as their sources, one packet per frame, and copy back out byte for byte;
// byte-swapped, damaged and junk-led inputs, and the pairing with H.264 video.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"

namespace {

using aace2e::Ffprobe;
using aace2e::Output;
using oracle::ShellQuote;

struct AudioFixture {
  const char* name;
  const char* copyFormat;  // muxer of `ffmpeg -c copy` that gives the source back
  uint64_t samples;        // every packet's duration in samples
};

const AudioFixture kFixtures[] = {
    {"ac3_48000_5_1.ac3", "ac3", 1536},    {"ac3_44100_stereo.ac3", "ac3", 1536}, {"ac3_32000_mono.ac3", "ac3", 1536},
    {"eac3_48000_stereo.eac3", "eac3", 1536}, {"eac3_48000_5_1.eac3", "eac3", 1536}, {"mp3_44100_cbr.mp3", "mp3", 1152},
    {"mp3_44100_vbr.mp3", "mp3", 1152},    {"mp3_22050_mono.mp3", "mp3", 576},    {"mp3_8000_mono.mp3", "mp3", 576},
    {"mp2_48000_stereo.mp2", "mp2", 1152}, {"mp2_22050_mono.mp2", "mp2", 1152},
};

const char* const kModes[] = {"", "--moov-first ", "--fragmented "};

bool IsAc3(const std::string& name) { return name.find("ac3") != std::string::npos; }

std::string Streams(const std::string& file) {
  return Ffprobe("-select_streams a:0 -count_packets -show_entries "
                 "stream=codec_name,sample_rate,channels,channel_layout,nb_read_packets -of default=nw=1",
                 file);
}

// The distances between the packets' times, in samples, sorted and unique; the track's
// timescale may be any. (Times, not durations: readers time MPEG-2 layer II packets of a
// fragment as if they were layer III.)
std::string DurationsInSamples(const std::string& file) {
  const std::vector<std::string> stream = oracle::Lines(
      Ffprobe("-select_streams a:0 -show_entries stream=sample_rate,time_base -of default=nw=1:nk=1", file));
  if (stream.size() != 2 || stream[1].rfind("1/", 0) != 0) return "";
  const uint64_t rate = std::stoull(stream[0]);
  const uint64_t ticks = std::stoull(stream[1].substr(2));
  const std::vector<std::string> times =
      oracle::Lines(Ffprobe("-select_streams a:0 -show_entries packet=pts -of csv=p=0", file));
  std::set<uint64_t> samples;
  for (size_t i = 1; i < times.size(); ++i) {
    const uint64_t delta = std::stoull(times[i]) - std::stoull(times[i - 1]);
    samples.insert((delta * rate + ticks / 2) / ticks);
  }
  std::string out;
  for (uint64_t n : samples) out += std::to_string(n) + "\n";
  return out;
}

// The packets' hashes of a file's audio, in order.
std::vector<std::string> PacketHashes(const std::string& file) {
  return oracle::Lines(Output("ffmpeg -v error -i " + ShellQuote(file) +
                              " -map 0:a -c copy -f framemd5 - | grep -v '^#' | cut -d, -f6"));
}

std::string Mux(const oracle::TempDir& dir, const std::string& args, const std::string& name) {
  const std::string out = dir.File(name);
  EXPECT_EQ(aace2e::RunHost("-o " + ShellQuote(out) + " " + args), 0) << args;
  return out;
}

std::string Warnings(const std::string& file) {
  std::string err;
  oracle::RunCommand("ffprobe -v warning " + ShellQuote(file), nullptr, &err);
  return err;
}

bool CopiesBackTo(const std::string& out, const char* format, const std::string& source) {
  const std::string extra = std::string(format) == "mp3" ? " -id3v2_version 0 -write_xing 0" : "";
  return oracle::RunCommand("ffmpeg -v error -i " + ShellQuote(out) + " -map 0:a -c copy" + extra + " -f " + format +
                                " - | cmp -s - " + ShellQuote(source),
                            nullptr, nullptr) == 0;
}

class CompressedAudioMux : public ::testing::TestWithParam<AudioFixture> {};

TEST_P(CompressedAudioMux, PlaysBackAsTheSourceInEveryMode) {
  REQUIRE_ORACLE();
  const AudioFixture& f = GetParam();
  oracle::TempDir dir;
  const std::string source = oracle::FixturePath(f.name);
  // MPEG-1/2 audio tracks are object type 0x6B, which readers take as MP3 whatever the layer:
  // for layer II ffmpeg's own mux of the source is the reference for what they report and
  // decode.
  std::string reference = source;
  if (std::string(f.copyFormat) == "mp2") {
    reference = dir.File("reference.mp4");
    ASSERT_EQ(oracle::RunCommand("ffmpeg -v error -i " + ShellQuote(source) + " -c copy " + ShellQuote(reference),
                                 nullptr, nullptr),
              0);
  }
  const std::string expectedStreams = Streams(reference);
  const std::string expectedMd5 = oracle::AudioMd5(reference);
  ASSERT_FALSE(expectedMd5.empty());
  for (const char* mode : kModes) {
    SCOPED_TRACE(mode);
    const std::string out = Mux(dir, mode + ShellQuote(source), "out.mp4");
    EXPECT_EQ(Warnings(out), "");
    EXPECT_EQ(Streams(out), expectedStreams);
    EXPECT_EQ(DurationsInSamples(out), std::to_string(f.samples) + "\n");
    EXPECT_EQ(oracle::AudioMd5(out), expectedMd5);
    EXPECT_TRUE(CopiesBackTo(out, f.copyFormat, source));
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CompressedAudioMux, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<AudioFixture>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// The 'dac3' / 'dec3' payload ffmpeg writes for the same stream.
TEST(CompressedAudioDetails, Ac3ConfigurationBoxesAsFfmpegWritesThem) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  for (const char* name :
       {"ac3_48000_5_1.ac3", "ac3_44100_stereo.ac3", "ac3_32000_mono.ac3", "eac3_48000_stereo.eac3", "eac3_48000_5_1.eac3"}) {
    const std::string out = Mux(dir, ShellQuote(oracle::FixturePath(name)), "out.mp4");
    const std::string bytes = oracle::ReadFile(out);
    const std::string type = std::string(name).rfind("eac3", 0) == 0 ? "dec3" : "dac3";
    const size_t at = bytes.find(type);
    ASSERT_NE(at, std::string::npos) << name;
    const uint64_t size = enginetest::ReadBe(bytes, at - 4, 4);
    EXPECT_EQ(aace2e::Hex(bytes.substr(at + 4, size - 8)),
              aace2e::Hex(oracle::ReadFile(oracle::FixturePath(std::string(name) + ".dac3.bin"))))
        << name;
  }
}

// At 44.1 kHz AC-3 frames alternate between two sizes.
TEST(CompressedAudioDetails, Ac3At44100HasBothFrameSizes) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string out = Mux(dir, ShellQuote(oracle::FixturePath("ac3_44100_stereo.ac3")), "out.mp4");
  EXPECT_EQ(Output("ffprobe -v error -select_streams a:0 -show_entries packet=size -of csv=p=0 " + ShellQuote(out) +
                   " | sort -u"),
            "834\n836\n");
}

TEST(CompressedAudioDetails, ByteSwappedAc3GivesTheOriginal) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  for (const char* name : {"ac3_48000_5_1.ac3", "eac3_48000_stereo.eac3"}) {
    const std::string source = oracle::FixturePath(name);
    const std::string swapped = dir.File("swapped.ac3");
    ASSERT_EQ(oracle::RunCommand("dd status=none conv=swab if=" + ShellQuote(source) + " of=" + ShellQuote(swapped),
                                 nullptr, nullptr),
              0);
    const std::string out = Mux(dir, ShellQuote(swapped), "out.mp4");
    EXPECT_EQ(Warnings(out), "");
    EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(source)) << name;
    EXPECT_TRUE(CopiesBackTo(out, IsAc3(name) && name[0] == 'e' ? "eac3" : "ac3", source)) << name;
  }
}

// Frame starts of an AC-3 or MPEG audio stream, walked by their sizes as ffprobe reports them.
std::vector<size_t> FrameStarts(const std::string& file) {
  std::vector<size_t> starts;
  size_t at = 0;
  for (const std::string& size : oracle::Lines(Output(
           "ffprobe -v error -show_entries packet=size -of csv=p=0 " + ShellQuote(file)))) {
    starts.push_back(at);
    at += std::stoul(size);
  }
  return starts;
}

// Damage in the middle of a stream costs at most the damaged frame; every other packet is
// there, in order and unchanged.
TEST(CompressedAudioDetails, DamageCostsAtMostTheDamagedFrame) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  for (const char* name : {"ac3_48000_5_1.ac3", "eac3_48000_5_1.eac3", "mp3_44100_cbr.mp3", "mp2_48000_stereo.mp2"}) {
    const std::string sourcePath = oracle::FixturePath(name);
    const std::string source = oracle::ReadFile(sourcePath);
    const std::vector<size_t> starts = FrameStarts(sourcePath);
    ASSERT_GT(starts.size(), 20u) << name;
    const std::string clean = Mux(dir, ShellQuote(sourcePath), "clean.mp4");
    const std::vector<std::string> cleanHashes = PacketHashes(clean);
    const size_t at = starts[10];
    std::string junk = source;
    junk.insert(at, 1, '\x5A');
    std::string header = source;
    // AC-3: frame size code 63; MPEG audio: bit-rate index 15. Neither header parses.
    if (IsAc3(name)) {
      header[at + (name[0] == 'e' ? 2 : 4)] = static_cast<char>(0xFF);
    } else {
      header[at + 2] = static_cast<char>(header[at + 2] | 0xF0);
    }
    for (const std::string& damaged : {junk, header}) {
      const std::string input = dir.File("damaged");
      ASSERT_TRUE(oracle::WriteFile(input, damaged));
      const std::string out = Mux(dir, ShellQuote(input), "damaged.mp4");
      EXPECT_EQ(Warnings(out), "") << name;
      const std::vector<std::string> hashes = PacketHashes(out);
      EXPECT_GE(hashes.size() + 1, cleanHashes.size()) << name;
      EXPECT_LE(hashes.size(), cleanHashes.size()) << name;
      // Every packet is a clean one, in order.
      size_t next = 0;
      for (const std::string& hash : hashes) {
        while (next < cleanHashes.size() && cleanHashes[next] != hash) ++next;
        EXPECT_LT(next, cleanHashes.size()) << name;
        ++next;
      }
    }
  }
}

// A tag after the last MPEG audio frame, and junk before an AC-3 file, cost no frame.
TEST(CompressedAudioDetails, TagsAndLeadingJunk) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string mp3 = oracle::FixturePath("mp3_44100_cbr.mp3");
  const std::string tagged = dir.File("tagged.mp3");
  ASSERT_TRUE(oracle::WriteFile(tagged, oracle::ReadFile(mp3) + "TAG" + std::string(125, ' ')));
  std::string out = Mux(dir, ShellQuote(tagged), "tagged.mp4");
  EXPECT_EQ(PacketHashes(out), PacketHashes(Mux(dir, ShellQuote(mp3), "plain.mp4")));

  const std::string ac3 = oracle::FixturePath("ac3_44100_stereo.ac3");
  const std::string led = dir.File("led.ac3");
  std::string junk(100, '\0');
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 37 + 11);
  ASSERT_TRUE(oracle::WriteFile(led, junk + oracle::ReadFile(ac3)));
  out = Mux(dir, ShellQuote(led), "led.mp4");
  EXPECT_EQ(Warnings(out), "");
  EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(ac3));
}

// Random bytes holding one AC-3 header that parses are no stream.
TEST(CompressedAudioDetails, OneParsableHeaderInRandomBytesIsRefused) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  std::string bytes = oracle::ReadFile(oracle::FixturePath("refused_random.bin"));
  const std::string frame = oracle::ReadFile(oracle::FixturePath("ac3_48000_5_1.ac3")).substr(0, 16);
  bytes.replace(bytes.size() / 2, frame.size(), frame);
  const std::string input = dir.File("random.bin");
  ASSERT_TRUE(oracle::WriteFile(input, bytes));
  std::string err;
  EXPECT_EQ(oracle::RunCommand(std::string(MP4MUX_BINARY_DIR) + "/mp4mux -q -o " + ShellQuote(dir.File("x.mp4")) +
                                   " " + ShellQuote(input),
                               nullptr, &err),
            1);
  EXPECT_NE(err.find("code -27"), std::string::npos) << err;
}

// With H.264 video: the file plays both as their sources, and the chunks of the two tracks
// alternate.
TEST(CompressedAudioDetails, WithH264Video) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string video = oracle::FixturePath("h264_bframes.264");
  for (const char* name : {"ac3_48000_5_1.ac3", "mp3_44100_cbr.mp3"}) {
    const std::string audio = oracle::FixturePath(name);
    const std::string out = Mux(dir, ShellQuote(video) + " " + ShellQuote(audio), "av.mp4");
    EXPECT_EQ(Warnings(out), "") << name;
    EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(video, true)) << name;
    EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(audio)) << name;
    // Packets in file order: the stream index changes more than once.
    const std::vector<std::string> order = oracle::Lines(
        Output("ffprobe -v error -show_entries packet=stream_index,pos -of csv=p=0 " + ShellQuote(out) +
               " | sort -t, -k2 -n | cut -d, -f1 | uniq"));
    EXPECT_GT(order.size(), 2u) << name;
  }
}

}  // namespace
