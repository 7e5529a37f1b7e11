// The H.264 parser against ffprobe's reading of the fixture streams: one sample per packet
// with the packet's bytes, flags, picture type, duration and presentation order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "parsers/h264_test_support.h"

namespace {

using h264test::ParserRun;

// Parses a whole fixture in one push and joins the samples with two ffprobe listings. Packets, in
// coding order, line up with the samples by index and give the expected bytes, sync flag and
// duration. Frames, in presentation order, give the picture types, looked up by byte position. The
// sample times are collected with those positions and sorted, and must then follow the frame list.
uint32_t PictureTypeOf(char type) { return type == 'I' ? 1 : type == 'P' ? 2 : type == 'B' ? 3 : 0; }

bool HasIdrSlice(const uint8_t* data, uint32_t size) {
  for (uint32_t i = 2; i + 1 < size; ++i) {
    // The low five bits of the byte after 00 00 01 are the NAL unit type, and 5 is an IDR slice:
    // 0x65 & 0x1F = 5. The loop bound keeps that byte inside the data.
    if (data[i] == 1 && data[i - 1] == 0 && data[i - 2] == 0 && (data[i + 1] & 0x1F) == 5) return true;
  }
  return false;
}

class H264Fixture : public ::testing::TestWithParam<const char*> {};

TEST_P(H264Fixture, MatchesFfprobePacketsAndFrames) {
  const std::string name = GetParam();
  const std::vector<uint8_t> stream = h264test::ReadFixture(name + ".264");
  const std::vector<h264test::Packet> packets = h264test::ReadPackets(name + ".264");
  const auto frames = h264test::ReadFrames(name + ".264");
  ASSERT_FALSE(stream.empty());
  ASSERT_FALSE(packets.empty());

  ParserRun run;
  run.Push(stream);
  run.Finish();
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.owner.samples.size(), packets.size());

  std::map<uint64_t, char> typeAtPos;
  for (const auto& [pos, type] : frames) typeAtPos[pos] = type;
  // For this stream ffprobe's key flag is set aside: a sample counts as sync only when its packet
  // holds an IDR slice.
  const bool onlyIdrIsSync = name == "h264_intra_refresh";
  std::vector<std::pair<int64_t, uint64_t>> presentation;  // (time, pos)
  for (size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE("packet " + std::to_string(i));
    const h264test::Packet& p = packets[i];
    const CMP4BufferedSampleEx& sample = run.Sample(i);
    const uint8_t* bytes = stream.data() + p.pos;
    EXPECT_EQ(parsers_test::SampleBytes(sample), h264test::LengthPrefixed(bytes, p.size));
    const bool sync = onlyIdrIsSync ? HasIdrSlice(bytes, p.size) : p.key;
    EXPECT_EQ(sample.sync, sync ? 1 : 0);
    EXPECT_EQ(sample.pictureType, PictureTypeOf(typeAtPos[p.pos]));
    // Converts 1/1200000 s to 100 ns units: 48000 * 10000000 / 1200000 = 400000.
    EXPECT_EQ(sample.parserDuration, p.duration * 10000000 / 1200000);
    presentation.emplace_back(sample.parserTime, p.pos);
  }
  std::sort(presentation.begin(), presentation.end());
  ASSERT_EQ(presentation.size(), frames.size());
  const int64_t duration = packets[0].duration * 10000000 / 1200000;
  for (size_t k = 0; k < frames.size(); ++k) {
    EXPECT_EQ(presentation[k].second, frames[k].first) << "frame " << k;
    EXPECT_EQ(presentation[k].first, static_cast<int64_t>(k) * duration) << "frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, H264Fixture,
                         ::testing::Values("h264_bframes", "h264_nobframes", "h264_slices", "h264_open_gop",
                                           "h264_mbaff", "h264_aud_hrd", "h264_intra_refresh"));

}  // namespace
