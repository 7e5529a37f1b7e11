// End to end: MPEG-1/2 video elementary streams muxed by the sample host become 'mp4v' tracks
// that ffmpeg decodes to the same frames as their sources, one packet per coded frame, with
// the source's codec, profile, level, size and display aspect, and an esds that carries the
// sequence header with its bit rate and buffer size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"
#include "e2e/engine_box_walk.h"

namespace {

using aace2e::Ffprobe;
using oracle::ShellQuote;

struct VideoFixture {
  const char* name;
  bool allModes;  // also -p 1, --moov-first and --fragmented
};

const VideoFixture kFixtures[] = {
    {"mpeg2_bframes.m2v", true},     {"mpeg2_closed_gop.m2v", false}, {"mpeg2_intra.m2v", false},
    {"mpeg2_interlaced.m2v", false}, {"mpeg2_aspect_221.m2v", false}, {"mpeg2_422.m2v", false},
    {"mpeg1_bframes.m1v", false},    {"mpeg2_320x240.m2v", false},
};

const char* const kModes[] = {"", "-p 1", "--moov-first", "--fragmented"};

// One packet as ffprobe lists it: pts, dts and duration (in the stream's time base; -1 for a
// duration ffprobe does not give), key flag.
struct Packet {
  int64_t pts = 0;
  int64_t dts = 0;
  int64_t duration = -1;
  bool key = false;
};

std::vector<Packet> Packets(const std::string& options, const std::string& file) {
  std::vector<Packet> packets;
  for (const std::string& line : oracle::Lines(
           Ffprobe(options + " -select_streams v:0 -show_entries packet=pts,dts,duration,flags -of csv=p=0", file))) {
    Packet packet;
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
      const size_t comma = line.find(',', from);
      fields.push_back(line.substr(from, comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    if (fields.size() < 4) continue;
    packet.pts = std::atoll(fields[0].c_str());
    packet.dts = std::atoll(fields[1].c_str());
    if (fields[2] != "N/A") packet.duration = std::atoll(fields[2].c_str());
    packet.key = fields[3].find('K') != std::string::npos;
    packets.push_back(packet);
  }
  return packets;
}

std::vector<bool> KeyFlags(const std::vector<Packet>& packets) {
  std::vector<bool> keys;
  for (const Packet& packet : packets) keys.push_back(packet.key);
  return keys;
}

double Ratio(const std::string& aspect) {
  const size_t colon = aspect.find(':');
  if (colon == std::string::npos) return 0;
  const double denominator = std::atof(aspect.c_str() + colon + 1);
  return denominator == 0 ? 0 : std::atof(aspect.c_str()) / denominator;
}

// Bits [first, first + count) of the bytes, most significant first.
uint64_t Bits(const std::string& bytes, uint64_t first, uint32_t count) {
  uint64_t value = 0;
  for (uint64_t bit = first; bit < first + count; ++bit) {
    value = value << 1 | ((static_cast<uint8_t>(bytes[bit / 8]) >> (7 - bit % 8)) & 1);
  }
  return value;
}

struct EsdsFields {
  bool found = false;
  uint8_t objectType = 0;
  uint32_t bufferSizeDB = 0;
  uint32_t maxBitrate = 0;
  std::string decoderSpecificInfo;
};

// The esds of the file's first 'mp4v' entry (four-byte descriptor lengths, as written).
EsdsFields ReadEsds(const std::string& file) {
  EsdsFields fields;
  enginetest::Box stsd;
  if (!enginetest::FindBox(file, 0, file.size(), "stsd", &stsd)) return fields;
  const size_t at = file.find("esds", stsd.offset);
  if (at == std::string::npos || at > stsd.offset + stsd.size) return fields;
  const uint64_t esds = at - 4;
  if (file[esds + 12] != 0x03 || file[esds + 20] != 0x04 || file[esds + 38] != 0x05) return fields;
  fields.found = true;
  fields.objectType = static_cast<uint8_t>(file[esds + 25]);
  fields.bufferSizeDB = static_cast<uint32_t>(enginetest::ReadBe(file, esds + 26, 4) & 0xFFFFFF);
  fields.maxBitrate = static_cast<uint32_t>(enginetest::ReadBe(file, esds + 30, 4));
  const uint64_t length = Bits(file, (esds + 39) * 8, 32);
  const uint64_t dsiLength = (length & 0x7F) | (length >> 1 & 0x3F80) | (length >> 2 & 0x1FC000) | (length >> 3 & 0xFE00000);
  fields.decoderSpecificInfo = file.substr(esds + 43, dsiLength);
  return fields;
}

class Mpeg2Mux : public ::testing::TestWithParam<VideoFixture> {};

TEST_P(Mpeg2Mux, DecodesToTheSourceFramesInEveryMode) {
  REQUIRE_ORACLE();
  const VideoFixture& f = GetParam();
  const std::string source = oracle::FixturePath(f.name);
  const std::vector<std::string> sourceFrames = oracle::VideoHashes(source, "mpegvideo");
  ASSERT_FALSE(sourceFrames.empty());
  const std::vector<Packet> sourcePackets = Packets("-f mpegvideo", source);
  const std::string sourceStream =
      Ffprobe("-select_streams v:0 -show_entries stream=codec_name,profile,level,width,height -of csv=p=0", source);
  const std::string sourceAspect = Ffprobe("-select_streams v:0 -show_entries stream=display_aspect_ratio -of csv=p=0", source);
  oracle::TempDir dir;
  for (const char* mode : kModes) {
    if (!f.allModes && *mode != 0) continue;
    SCOPED_TRACE(std::string(f.name) + " " + mode);
    const std::string out = dir.File("out.mp4");
    ASSERT_EQ(aace2e::RunHost(std::string(mode) + " -o " + ShellQuote(out) + " " + ShellQuote(source)), 0);
    const oracle::ProbeResult probe = oracle::ProbeClean(out);
    EXPECT_EQ(probe.exit_code, 0);
    for (const std::string& line : oracle::Lines(probe.diagnostics)) {
      // One 'sdtp' per track fragment is legal; ffmpeg keeps one per track and says so.
      EXPECT_TRUE(std::string(mode) == "--fragmented" && line.find("Duplicated SDTP atom") != std::string::npos) << line;
    }
    EXPECT_EQ(oracle::VideoHashes(out), sourceFrames);
    EXPECT_EQ(Ffprobe("-select_streams v:0 -show_entries stream=codec_name,profile,level,width,height -of csv=p=0", out),
              sourceStream);
    const std::string aspect = Ffprobe("-select_streams v:0 -show_entries stream=display_aspect_ratio -of csv=p=0", out);
    EXPECT_NEAR(Ratio(aspect), Ratio(sourceAspect), Ratio(sourceAspect) * 0.01) << aspect << " " << sourceAspect;

    std::vector<Packet> packets = Packets("", out);
    ASSERT_EQ(packets.size(), sourcePackets.size());
    EXPECT_EQ(KeyFlags(packets), KeyFlags(sourcePackets)) << "sync samples are the I pictures";
    // Every packet lasts one frame: in decode order and, sorted, in presentation order the
    // times run without gaps. (ffprobe gives no durations for fragments of this codec.)
    ASSERT_GE(packets.size(), 2u);
    const int64_t frame = packets[1].dts - packets[0].dts;
    EXPECT_GT(frame, 0);
    for (size_t i = 1; i < packets.size(); ++i) EXPECT_EQ(packets[i].dts - packets[i - 1].dts, frame) << "packet " << i;
    std::sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.pts < b.pts; });
    for (size_t i = 0; i < packets.size(); ++i) {
      EXPECT_TRUE(packets[i].duration == frame || packets[i].duration == -1) << "packet " << i;
      if (i > 0) {
        EXPECT_EQ(packets[i].pts - packets[i - 1].pts, frame) << "packet " << i;
      }
    }

    // The esds carries the sequence header (and extension) the stream begins with, its bit
    // rate and its decoder buffer size.
    const std::string file = oracle::ReadFile(out);
    const std::string es = oracle::ReadFile(source);
    const EsdsFields esds = ReadEsds(file);
    ASSERT_TRUE(esds.found);
    const bool mpeg2 = es.compare(12, 4, std::string("\0\0\x01\xB5", 4)) == 0;
    EXPECT_EQ(esds.objectType, mpeg2 ? 0x61 : 0x6A);
    ASSERT_GE(esds.decoderSpecificInfo.size(), 12u);
    EXPECT_EQ(esds.decoderSpecificInfo, es.substr(0, esds.decoderSpecificInfo.size()));
    const uint64_t bitRateValue = Bits(es, 32 + 32, 18);
    const uint64_t bitRateExtension = mpeg2 ? Bits(es, (12 + 4) * 8 + 15, 12) : 0;
    EXPECT_EQ(esds.maxBitrate, (bitRateExtension << 18 | bitRateValue) * 400);
    EXPECT_EQ(esds.bufferSizeDB, Bits(es, 32 + 51, 10) * 2048);
  }
}

// Flash output carries no MPEG-1/2 video: the run fails with the mode's message, and no file
// is left.
TEST(Mpeg2Refusals, FlashPresetRefusesMpegVideo) {
  oracle::TempDir dir;
  const std::string out = dir.File("flash.mp4");
  std::string err;
  const int status = oracle::RunCommand(std::string(MP4MUX_BINARY_DIR) + "/mp4mux -q -p 6 -o " + ShellQuote(out) + " " +
                                            ShellQuote(oracle::FixturePath("mpeg2_320x240.m2v")),
                                        nullptr, &err);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("Not supported video codec for FLash setting !!"), std::string::npos) << err;
  EXPECT_TRUE(oracle::ReadFile(out).empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mpeg2Mux, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<VideoFixture>& info) {
                           std::string name = info.param.name;
                           std::replace_if(name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
                           return name;
                         });

}  // namespace
