// End to end: ADTS and LOAS/LATM fixtures muxed by the sample host become AAC LC tracks that
// ffmpeg decodes exactly as their sources, one packet of 1024 samples per access unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"

namespace {

using aace2e::Ffprobe;
using aace2e::Output;
using oracle::ShellQuote;

// One row of expectations for `MuxAndCheck`. `stream` is compared with ffprobe's CSV line and
// `decoderSpecificInfo` with the `Hex` dump, so the spelling, the order of the values and the
// spaces between bytes all count.
struct AacFixture {
  const char* name;
  const char* stream;  // codec_name,profile,sample_rate,channels
  const char* decoderSpecificInfo;
  bool adtsCopyMatches;  // CRC-less MPEG-4 ADTS: copying the track back gives the source
};

// The configuration bytes pack 5 bits of object type, 4 of sampling index and 4 of channel
// configuration. "11 90" is 00010 0011 0010 000: type 2 (LC), index 3 (48000 Hz), 2 channels. "12
// 10" differs in the index, 4 for 44100 Hz.
const AacFixture kFixtures[] = {
    {"aac_lc.adts", "aac,LC,48000,2", "11 90", true},
    {"aac_44100_stereo_mpeg2.adts", "aac,LC,44100,2", "12 10", false},
    {"aac_22050_mono.adts", "aac,LC,22050,1", "13 88", true},
    {"aac_8000_mono.adts", "aac,LC,8000,1", "15 88", true},
    {"aac_48000_5_1.adts", "aac,LC,48000,6", "11 B0", true},
    {"aac_96000_stereo.adts", "aac,LC,96000,2", "10 10", true},
    // Channel configuration 0: the program config element of the first frame goes into the
    // configuration (as ffmpeg's own ADTS-to-MP4 filter writes it for this stream).
    {"aac_44100_5_1_pce.adts", "aac,LC,44100,6", "12 00 05 08 44 00 20 00 C4 04 4C 61 76 63", false},
    {"aac_lc.latm", "aac,LC,48000,2", "11 90", false},
    {"aac_22050_mono.latm", "aac,LC,22050,1", "13 88", false},
    {"aac_48000_5_1.latm", "aac,LC,48000,6", "11 B0", false},
    {"aac_silence_1s.latm", "aac,LC,48000,2", "11 90", false},
};

// The result doubles as a flag: callers take a non-empty string to mean LOAS. It ends in a space
// so that more options can follow directly. The size test keeps `size() - 5` from wrapping on
// short names.
std::string InputFormat(const std::string& file) {
  return file.size() > 5 && file.compare(file.size() - 5, 5, ".latm") == 0 ? "-f loas " : "";
}

// The count keeps ffprobe's trailing newline, so a comparison with a number has to append "\n".
std::string PacketCount(const std::string& file) {
  return Ffprobe(InputFormat(file) + "-select_streams a:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0",
                 file);
}

// ADTS with a CRC: protection_absent 0, two CRC bytes after each header, lengths + 2.
std::string WithCrc(const std::string& adts) {
  std::string out;
  // Expects whole frames with non-zero lengths, since `at` moves on by the length each header
  // gives. Fewer than 7 bytes left cannot hold a header and end the walk.
  for (size_t at = 0; at + 7 <= adts.size();) {
    // The inner cast stops bytes of 0x80 and above from being sign-extended and spoiling the
    // shifts below.
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(adts[at + i])); };
    // The 13-bit frame length spans three bytes and includes the header. With 0x80, 0x2E, 0x7F in
    // bytes 3 to 5 it is 0 << 11 | 46 << 3 | 3 = 371.
    const uint32_t length = (byte(3) & 3u) << 11 | byte(4) << 3 | byte(5) >> 5;
    std::string frame = adts.substr(at, length);
    const uint32_t crcLength = length + 2;
    frame[1] = static_cast<char>(frame[1] & 0xFE);
    // All three length bytes are rewritten because adding 2 can carry: 382 is 47 * 8 + 6, but 384
    // is 48 * 8 + 0. The masks keep the neighbouring header bits, which `byte` still reads from
    // the unmodified input.
    frame[3] = static_cast<char>((byte(3) & 0xFC) | crcLength >> 11);
    frame[4] = static_cast<char>(crcLength >> 3 & 0xFF);
    frame[5] = static_cast<char>((byte(5) & 0x1F) | (crcLength & 7) << 5);
    // The pair is a constant, not a checksum computed from the frame. It goes in last, after the
    // header edits.
    frame.insert(7, "\x5A\xA5", 2);
    out += frame;
    // Advances by the source length, not `crcLength`, because `at` indexes the input.
    at += length;
  }
  return out;
}

// Offsets of the frames of an ADTS or LOAS stream, from the lengths their headers give.
std::vector<size_t> FrameStarts(const std::string& stream, bool loas) {
  std::vector<size_t> starts;
  for (size_t at = 0; at + 7 <= stream.size();) {
    // A start is recorded before its length is known to fit, so a last frame that is cut short
    // still counts if at least 7 bytes of it are there.
    starts.push_back(at);
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(stream[at + i])); };
    // The LOAS length leaves out its own 3 header bytes, hence the addition: 0xE1, 0x20 in bytes 1
    // and 2 give 3 + (1 << 8 | 32) = 291. The ADTS length already covers its header.
    at += loas ? 3 + ((byte(1) & 0x1Fu) << 8 | byte(2)) : (byte(3) & 3u) << 11 | byte(4) << 3 | byte(5) >> 5;
  }
  return starts;
}

// Muxes `source` and checks the file against it; the output path.
std::string MuxAndCheck(const oracle::TempDir& dir, const std::string& source, const AacFixture& f) {
  const std::string out = dir.File(std::string(f.name) + ".mp4");
  EXPECT_EQ(aace2e::RunHost("-o " + ShellQuote(out) + " " + ShellQuote(source)), 0);
  std::string err;
  oracle::RunCommand("ffprobe -v warning " + ShellQuote(out), nullptr, &err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(Ffprobe("-select_streams a:0 -show_entries stream=codec_name,profile,sample_rate,channels -of csv=p=0", out),
            std::string(f.stream) + "\n");
  EXPECT_EQ(PacketCount(out), PacketCount(source));
  // `sort -u` folds equal durations into one line, so a single "1024" proves it for every packet.
  EXPECT_EQ(Output("ffprobe -v error -select_streams a:0 -show_entries packet=duration -of csv=p=0 " + ShellQuote(out) +
                   " | sort -u"),
            "1024\n");
  const std::string sourceMd5 = oracle::AudioMd5(source, InputFormat(source).empty() ? "" : "loas");
  // Without this, two failed decodes could compare as equal empty strings.
  EXPECT_FALSE(sourceMd5.empty());
  EXPECT_EQ(oracle::AudioMd5(out), sourceMd5);
  const aace2e::AudioEntry entry = aace2e::ReadAudioEntry(oracle::ReadFile(out));
  EXPECT_TRUE(entry.found);
  EXPECT_EQ(aace2e::Hex(entry.decoderSpecificInfo), f.decoderSpecificInfo);
  return out;
}

class AacMux : public ::testing::TestWithParam<AacFixture> {};

TEST_P(AacMux, PlaysBackAsTheSource) {
  REQUIRE_ORACLE();
  const AacFixture& f = GetParam();
  oracle::TempDir dir;
  const std::string source = oracle::FixturePath(f.name);
  const std::string out = MuxAndCheck(dir, source, f);
  if (f.adtsCopyMatches) {
    // A pipeline's status is that of its last command, so 0 means `cmp` found the copied stream
    // identical to the source.
    EXPECT_EQ(oracle::RunCommand("ffmpeg -v error -i " + ShellQuote(out) + " -map 0:a -c copy -f adts - | cmp - " +
                                     ShellQuote(source),
                                 nullptr, nullptr),
              0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AacMux, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<AacFixture>& info) {
                           // Test names may not contain dots. Keeping the extension as part of the
                           // name separates pairs such as aac_lc_adts and aac_lc_latm.
                           std::string name = info.param.name;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(AacMuxDetails, CrcFramesGiveTheSameTrack) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string crc = dir.File("crc.adts");
  ASSERT_TRUE(oracle::WriteFile(crc, WithCrc(oracle::ReadFile(oracle::FixturePath("aac_lc.adts")))));
  const AacFixture f = {"crc.adts", "aac,LC,48000,2", "11 90", false};
  const std::string out = MuxAndCheck(dir, crc, f);
  const std::string plain = dir.File("plain.mp4");
  ASSERT_EQ(aace2e::RunHost("-o " + ShellQuote(plain) + " " + ShellQuote(oracle::FixturePath("aac_lc.adts"))), 0);
  EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(plain));
}

// A stream cut inside its last frame: that frame is left out with a warning, and the track
// decodes as the frames before it.
TEST(AacMuxDetails, AFrameCutAtTheEndIsLeftOut) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  for (const std::string name : {"aac_lc.adts", "aac_22050_mono.latm"}) {
    SCOPED_TRACE(name);
    const std::string source = oracle::ReadFile(oracle::FixturePath(name));
    const bool loas = !InputFormat(name).empty();
    const std::vector<size_t> starts = FrameStarts(source, loas);
    // Ties the header walk to ffprobe's own count, since the cut position and the expected packet
    // counts below rest on `starts`.
    ASSERT_EQ(PacketCount(oracle::FixturePath(name)), std::to_string(starts.size()) + "\n");
    const size_t last = starts.back();
    const size_t length = source.size() - last;
    // For a last frame of 371 bytes, 185 are kept and the warning must report 186 of 371 missing.
    const size_t kept = length / 2;
    const std::string before = dir.File("before_" + name);
    const std::string cut = dir.File("cut_" + name);
    ASSERT_TRUE(oracle::WriteFile(before, source.substr(0, last)));
    ASSERT_TRUE(oracle::WriteFile(cut, source.substr(0, last + kept)));
    const std::string out = dir.File(name + ".mp4");
    std::string err;
    EXPECT_EQ(oracle::RunCommand(std::string(MP4MUX_BINARY_DIR) + "/mp4mux -q -o " + ShellQuote(out) + " " + ShellQuote(cut),
                                 nullptr, &err),
              0);
    EXPECT_EQ(err, std::string("Track 1: the last ") + (loas ? "LOAS" : "ADTS") + " frame lacks " +
                       std::to_string(length - kept) + " of its " + std::to_string(length) + " bytes; dropped\n");
    err.clear();
    oracle::RunCommand("ffprobe -v warning " + ShellQuote(out), nullptr, &err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(PacketCount(out), std::to_string(starts.size() - 1) + "\n");
    const std::string beforeMd5 = oracle::AudioMd5(before, loas ? "loas" : "");
    EXPECT_FALSE(beforeMd5.empty());
    EXPECT_EQ(oracle::AudioMd5(out), beforeMd5);
  }
}

TEST(AacMuxDetails, HighRatesWriteZeroInTheEntryAndKeepTheTimescale) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string out = dir.File("96k.mp4");
  ASSERT_EQ(aace2e::RunHost("-o " + ShellQuote(out) + " " + ShellQuote(oracle::FixturePath("aac_96000_stereo.adts"))), 0);
  // The entry stores the rate as 16.16 fixed point, whose integer part ends at 65535. 96000 does
  // not fit, so the time scale is checked to carry it.
  EXPECT_EQ(aace2e::ReadAudioEntry(oracle::ReadFile(out)).rateField, 0u);
  EXPECT_EQ(Ffprobe("-select_streams a:0 -show_entries stream=time_base -of csv=p=0", out), "1/96000\n");
}

TEST(AacMuxDetails, AdtsAndLoasOfOneSourceGiveTheSamePackets) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  for (const char* base : {"aac_lc", "aac_22050_mono", "aac_48000_5_1"}) {
    std::string hashes[2];
    for (int i = 0; i < 2; ++i) {
      const std::string source = oracle::FixturePath(std::string(base) + (i == 0 ? ".adts" : ".latm"));
      const std::string out = dir.File(std::string(base) + std::to_string(i) + ".mp4");
      ASSERT_EQ(aace2e::RunHost("-o " + ShellQuote(out) + " " + ShellQuote(source)), 0);
      // The '#' lines are framemd5's header. What remains is one line per packet with its timing,
      // size and hash, so equality covers more than the payload.
      hashes[i] = Output("ffmpeg -v error -i " + ShellQuote(out) + " -map 0:a -c copy -f framemd5 - | grep -v '^#'");
    }
    EXPECT_FALSE(hashes[0].empty()) << base;
    EXPECT_EQ(hashes[0], hashes[1]) << base;
  }
}

}  // namespace
