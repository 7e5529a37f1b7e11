// The H.264 parser against ffprobe's reading of the fixture streams: one sample per packet
// with the packet's bytes, flags, picture type, duration and presentation order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "boxes/core/box_settings.h"
#include "tests/parsers/h264/test_support.h"

namespace {

using h264test::ParserRun;

uint32_t PictureTypeOf(char type) { return type == 'I' ? 1 : type == 'P' ? 2 : type == 'B' ? 3 : 0; }

bool HasIdrSlice(const uint8_t* data, uint32_t size) {
  for (uint32_t i = 2; i + 1 < size; ++i) {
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
  const bool onlyIdrIsSync = name == "h264_intra_refresh";
  std::vector<std::tuple<int64_t, uint64_t, int64_t>> presentation;  // (time, pos, duration)
  std::map<uint64_t, int64_t> packetDuration;                      // by pos, 1/1200000 s
  for (size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE("packet " + std::to_string(i));
    const h264test::Packet& p = packets[i];
    const CMP4BufferedSampleEx& sample = run.Sample(i);
    const uint8_t* bytes = stream.data() + p.pos;
    EXPECT_EQ(parsers_test::SampleBytes(sample), h264test::LengthPrefixed(bytes, p.size));
    const bool sync = onlyIdrIsSync ? HasIdrSlice(bytes, p.size) : p.key;
    EXPECT_EQ(sample.sync, sync ? 1 : 0);
    EXPECT_EQ(sample.pictureType, PictureTypeOf(typeAtPos[p.pos]));
    presentation.emplace_back(sample.parserTime, p.pos, sample.parserDuration);
    packetDuration[p.pos] = p.duration;
  }
  std::sort(presentation.begin(), presentation.end());
  ASSERT_EQ(presentation.size(), frames.size());
  // Each picture starts at the exact time of the pictures shown before it, to the nearest
  // 100 ns, and lasts until the next one starts.
  const auto exact = [](int64_t shown) { return (shown * 50 + 3) / 6; };  // 1/1200000 s to 100 ns
  int64_t shown = 0;
  for (size_t k = 0; k < frames.size(); ++k) {
    const auto& [time, pos, duration] = presentation[k];
    EXPECT_EQ(pos, frames[k].first) << "frame " << k;
    EXPECT_EQ(time, exact(shown)) << "frame " << k;
    EXPECT_EQ(duration, exact(shown + packetDuration[pos]) - exact(shown)) << "frame " << k;
    shown += packetDuration[pos];
  }
}

struct OptionRun {
  std::vector<std::vector<std::vector<uint8_t>>> units;  // per sample, its NAL units
  std::vector<std::tuple<int64_t, int64_t, uint32_t, uint8_t>> attributes;
};

OptionRun RunWithOptions(const std::vector<uint8_t>& stream, void (*set)(mp4_box_settings&)) {
  ParserRun run;
  set(run.owner.settings);
  run.Push(stream, {4096});
  run.Finish();
  EXPECT_EQ(run.status, 0);
  OptionRun out;
  for (size_t i = 0; i < run.owner.samples.size(); ++i) {
    const CMP4BufferedSampleEx& s = run.Sample(i);
    out.units.push_back(h264test::NalUnits(parsers_test::SampleBytes(s)));
    out.attributes.emplace_back(s.parserTime, s.parserDuration, s.pictureType, s.sync);
  }
  return out;
}

// Each stream option keeps or drops exactly its own kind of NAL unit: the samples are the
// keep-all samples with every unit of that kind removed, and nothing else changes.
TEST(H264Options, EachOptionDropsExactlyItsKind) {
  const std::vector<uint8_t> stream = h264test::ReadFixture("h264_aud_hrd.264");
  const OptionRun all = RunWithOptions(stream, [](mp4_box_settings&) {});
  ASSERT_FALSE(all.units.empty());
  struct Row {
    const char* option;
    void (*set)(mp4_box_settings&);
    std::vector<int> types;
  } rows[] = {
      // The stream repeats its one SPS and PPS at every IDR: all are repeats of the sample entry.
      {"KeepPS 0", [](mp4_box_settings& s) { s.bKeepPS = 0; }, {7, 8}},
      {"KeepAUDelimiter 0", [](mp4_box_settings& s) { s.bKeepAUDelimiter = 0; }, {9}},
      {"RemoveSEI 1", [](mp4_box_settings& s) { s.bRemoveSEI = 1; }, {6}},
      {"RemoveFiller 1", [](mp4_box_settings& s) { s.bRemoveFiller = 1; }, {12}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.option);
    const OptionRun got = RunWithOptions(stream, row.set);
    ASSERT_EQ(got.units.size(), all.units.size());
    EXPECT_EQ(got.attributes, all.attributes);
    size_t dropped = 0;
    for (size_t i = 0; i < all.units.size(); ++i) {
      std::vector<std::vector<uint8_t>> expected;
      for (const auto& unit : all.units[i]) {
        const int type = unit[0] & 0x1F;
        if (std::find(row.types.begin(), row.types.end(), type) == row.types.end()) expected.push_back(unit);
      }
      dropped += all.units[i].size() - expected.size();
      EXPECT_EQ(got.units[i], expected) << "sample " << i;
    }
    EXPECT_GT(dropped, 0u) << "the stream holds units of this kind";
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, H264Fixture,
                         ::testing::Values("h264_bframes", "h264_nobframes", "h264_slices", "h264_open_gop",
                                           "h264_mbaff", "h264_aud_hrd", "h264_intra_refresh"));

}  // namespace
