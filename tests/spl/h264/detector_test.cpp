#include "spl/h264/stream_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "builders.h"
#include "support/alloc_fail.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Exactly-sized heap copy, so that AddressSanitizer sees any read past the end.
bool DetectCopy(const Bytes& data, size_t size, bool requireSlice, Bytes* copy = nullptr) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(exact.get(), data.data(), size);
  SPL_H264::H264StreamDescriptor d;
  const bool found = d.Detect(exact.get(), static_cast<uint32_t>(size), requireSlice);
  EXPECT_EQ(d.GetResult(), found ? 1u : 0u);
  if (copy != nullptr) copy->assign(d.GetData(), d.GetData() + d.GetDataSize());
  return found;
}

const char* const kH264Fixtures[] = {
    "h264_bframes.264", "h264_nobframes.264", "h264_mbaff_hrd.264", "h264_444_sar.264", "h264_422_10.264",
    "h264_aud_fp.264",  "h264_slices.264",    "h264_open_gop.264",  "h264_mbaff.264",   "h264_aud_hrd.264",
    "h264_intra_refresh.264"};

// Offsets of the NAL units of a stream, for the expected parameter-set copy.
std::vector<size_t> NalStarts(const Bytes& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      starts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
      i += 2;
    }
  }
  return starts;
}

TEST(H264DetectorTest, FixturesAndTheirParameterSets) {
  for (const char* name : kH264Fixtures) {
    SCOPED_TRACE(name);
    const Bytes stream = ReadFixture(name);
    ASSERT_FALSE(stream.empty());
    // Each fixture opens with the one SPS and the PPS its pictures use: the description is
    // the run of them from the first SPS.
    const std::vector<size_t> starts = NalStarts(stream);
    size_t first = 0;
    while ((stream[starts[first] + (stream[starts[first] + 2] == 1 ? 3 : 4)] & 0x1F) != 7) ++first;
    size_t end = first + 1;
    while ((stream[starts[end] + (stream[starts[end] + 2] == 1 ? 3 : 4)] & 0x1F) == 8) ++end;
    const Bytes expected(stream.begin() + static_cast<long>(starts[first]), stream.begin() + static_cast<long>(starts[end]));
    Bytes copy;
    EXPECT_TRUE(DetectCopy(stream, stream.size(), true, &copy));
    EXPECT_EQ(copy, expected);
    SPL_H264::H264StreamDescriptor d;
    ASSERT_TRUE(d.Detect(stream.data(), static_cast<uint32_t>(stream.size()), true));
    EXPECT_TRUE(d.sps.IsValid());
    EXPECT_TRUE(d.slice.IsValid());
    EXPECT_GT(d.sps.GetFrameDuration(), 0);
  }
}

// On a prefix the detector reads nothing beyond it and is true only with a whole slice header.
TEST(H264DetectorTest, Prefixes) {
  for (const char* name : {"h264_aud_fp.264", "h264_mbaff_hrd.264", "h264_bframes.264"}) {
    SCOPED_TRACE(name);
    const Bytes stream = ReadFixture(name);
    SPL_H264::H264StreamDescriptor whole;
    ASSERT_TRUE(whole.Detect(stream.data(), static_cast<uint32_t>(stream.size()), true));
    // The first slice and the unit after it.
    const std::vector<size_t> starts = NalStarts(stream);
    size_t first = 0;
    auto type = [&](size_t i) { return stream[starts[i] + (stream[starts[i] + 2] == 1 ? 3 : 4)] & 0x1F; };
    while (type(first) != 1 && type(first) != 5) ++first;
    const size_t sliceStart = starts[first];
    const size_t sliceEnd = starts[first + 1];
    bool seenTrue = false;
    for (size_t n = 0; n <= sliceEnd; ++n) {
      const bool found = DetectCopy(stream, n, true);
      EXPECT_TRUE(!seenTrue || found) << n;  // once true, longer prefixes stay true
      EXPECT_TRUE(!found || n > sliceStart + 5) << n;  // not without slice header bits
      seenTrue = seenTrue || found;
    }
    EXPECT_TRUE(seenTrue);  // the whole first slice is enough
  }
}

TEST(H264DetectorTest, HandBuiltStreams) {
  const spltest::SpsSpec sps;
  const spltest::PpsSpec pps;
  const Bytes sets = spltest::Concat({spltest::Sps(sps), spltest::Pps(pps)});
  const Bytes slice = spltest::Slice(spltest::SliceSpec(), sps, pps);
  Bytes copy;
  EXPECT_TRUE(DetectCopy(spltest::Concat({sets, slice}), sets.size() + slice.size(), true, &copy));
  EXPECT_EQ(copy, sets);
  EXPECT_FALSE(DetectCopy(sets, sets.size(), true));
  EXPECT_TRUE(DetectCopy(sets, sets.size(), false, &copy));
  EXPECT_EQ(copy, sets);

  spltest::RbspWriter scalability;
  spltest::SeiMessage(scalability, 24, Bytes{1, 2, 3, 4});
  const Bytes sei = spltest::Nal(0, 6, scalability.Trailing());
  const Bytes aud = {0, 0, 0, 1, 9, 0xF0};
  const Bytes led = spltest::Concat({aud, sei, sets, slice});
  EXPECT_TRUE(DetectCopy(led, led.size(), true, &copy));
  EXPECT_EQ(copy, spltest::Concat({sei, sets}));
}

// Sets the first slice does not refer to: the detection decides from the PPS that slice names
// and that PPS's SPS, and describes the stream with that SPS and its PPSs alone. A PPS counts
// only once the SPS it names has come.
TEST(H264DetectorTest, TheFirstSliceChoosesTheSets) {
  using spltest::Concat;
  spltest::SpsSpec first;
  spltest::SpsSpec resent = first;
  resent.widthMbs = 30;
  spltest::SpsSpec other;
  other.spsId = 5;
  other.widthMbs = 21;
  const spltest::PpsSpec pps;
  spltest::PpsSpec second;
  second.ppsId = 1;
  spltest::PpsSpec high;
  high.ppsId = 255;
  high.spsId = 5;
  spltest::PpsSpec highOfFirst = high;
  highOfFirst.spsId = 0;
  const Bytes sps0 = spltest::Sps(first);
  const Bytes sps0Resent = spltest::Sps(resent);
  const Bytes sps5 = spltest::Sps(other);
  const Bytes pps0 = spltest::Pps(pps);
  const Bytes pps1 = spltest::Pps(second);
  const Bytes pps255 = spltest::Pps(high);
  const Bytes pps255Of0 = spltest::Pps(highOfFirst);
  const Bytes slice = spltest::Slice(spltest::SliceSpec(), first, pps);
  spltest::SliceSpec onHigh;
  onHigh.ppsId = 255;
  const Bytes sliceOn255 = spltest::Slice(onHigh, other, high);
  const Bytes sliceOn255Of0 = spltest::Slice(onHigh, first, highOfFirst);
  const Bytes aud = {0, 0, 0, 1, 9, 0xF0};

  const struct {
    const char* name;
    Bytes stream;
    bool found;
    Bytes description;
    uint32_t spsId;
    uint32_t ppsId;
    uint32_t widthMbsMinus1;
  } rows[] = {
      {"unused SPS first", Concat({sps5, sps0, pps0, slice}), true, Concat({sps0, pps0}), 0, 0, 10},
      {"unused SPS between the sets", Concat({sps0, sps5, pps0, slice}), true, Concat({sps0, pps0}), 0, 0, 10},
      {"unused SPS and its PPS first", Concat({sps5, pps255, sps0, pps0, slice}), true, Concat({sps0, pps0}), 0, 0, 10},
      {"PPS before its SPS", Concat({pps255Of0, sps0, pps0, slice}), true, Concat({sps0, pps0}), 0, 0, 10},
      {"slice on a PPS before its SPS", Concat({pps255Of0, sps0, sliceOn255Of0}), false, {}, 0, 0, 0},
      {"other PPSs of the SPS stay", Concat({sps0, pps0, pps1, slice}), true, Concat({sps0, pps0, pps1}), 0, 0, 10},
      {"the slice names the later sets", Concat({sps0, pps0, sps5, pps255, sliceOn255}), true, Concat({sps5, pps255}), 5,
       255, 21},
      {"a resent SPS replaces its id", Concat({sps0, pps0, sps0Resent, slice}), true, Concat({sps0Resent, pps0}), 0, 0,
       30},
      {"delimiter first", Concat({aud, sps0, pps0, aud, slice}), true, Concat({sps0, pps0}), 0, 0, 10},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes copy;
    ASSERT_EQ(DetectCopy(row.stream, row.stream.size(), true, &copy), row.found);
    if (!row.found) continue;
    EXPECT_EQ(copy, row.description);
    SPL_H264::H264StreamDescriptor d;
    ASSERT_TRUE(d.Detect(row.stream.data(), static_cast<uint32_t>(row.stream.size()), true));
    EXPECT_EQ(d.sps.seq_parameter_set_id, row.spsId);
    EXPECT_EQ(d.pps.pic_parameter_set_id, row.ppsId);
    EXPECT_EQ(d.sps.pic_width_in_mbs_minus1, row.widthMbsMinus1);
  }
}

// Units whose sizes claim the bytes of the units after them: each one is read within its
// own bounds, so the detection stays linear in the data.
TEST(H264DetectorTest, ChainsOfOverlongUnits) {
  Bytes seis;
  while (seis.size() < (1u << 20)) seis.insert(seis.end(), {0, 0, 1, 6, 5, 4});
  EXPECT_FALSE(DetectCopy(seis, seis.size(), true));

  spltest::PpsSpec map;
  map.sliceGroupsMinus1 = 1;
  map.mapType = 6;
  map.mapUnitsMinus1 = 1u << 22;
  map.mapIdsWritten = 8;
  const Bytes overlong = spltest::Pps(map);
  Bytes ppss = spltest::Concat({spltest::Sps(spltest::SpsSpec()), spltest::Pps(spltest::PpsSpec())});
  while (ppss.size() < (1u << 20)) ppss.insert(ppss.end(), overlong.begin(), overlong.end());
  SPL_H264::H264StreamDescriptor d;
  EXPECT_FALSE(d.Detect(ppss.data(), static_cast<uint32_t>(ppss.size()), true));
  EXPECT_EQ(d.ppsMap.size(), 1u);
}

TEST(H264DetectorTest, OtherStreamsAreRejected) {
  for (const char* name : {"aac_lc.adts", "aac_lc.latm", "mpeg2_320x240.m2v", "mpeg4_320x240.m4v"}) {
    const Bytes stream = ReadFixture(name);
    ASSERT_FALSE(stream.empty()) << name;
    EXPECT_FALSE(DetectCopy(stream, stream.size(), true)) << name;
  }
  const Bytes zeros(4 << 20, 0);
  EXPECT_FALSE(DetectCopy(zeros, zeros.size(), true));
  Bytes auds;
  for (int i = 0; i < 10000; ++i) auds.insert(auds.end(), {0, 0, 0, 1, 9, 0xF0});
  EXPECT_FALSE(DetectCopy(auds, auds.size(), false));
  std::mt19937 rng(5);
  Bytes noise(1 << 20);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  EXPECT_FALSE(DetectCopy(noise, noise.size(), true));
}

}  // namespace

namespace {

// Each allocation of a detection failing in turn is reported as memory running out, never as
// a stream that is not H.264; the detection that can allocate finds the stream.
TEST(H264DetectorTest, AllocationFailureIsReported) {
  const Bytes stream = ReadFixture("h264_nobframes.264");
  ASSERT_FALSE(stream.empty());
  for (uint64_t k = 1;; ++k) {
    SPL_H264::H264StreamDescriptor d;
    bool found = false;
    {
      testsupport::ScopedAllocationFailure fail(k);
      found = d.Detect(stream.data(), static_cast<uint32_t>(stream.size()), true);
    }
    if (found) {
      EXPECT_FALSE(d.AllocationFailed());
      EXPECT_GT(k, 1u);
      break;
    }
    EXPECT_TRUE(d.AllocationFailed()) << "allocation " << k;
  }
  SPL_H264::H264StreamDescriptor other;
  EXPECT_FALSE(other.Detect(stream.data(), 16, true));
  EXPECT_FALSE(other.AllocationFailed()) << "too little data is no allocation failure";
}

}  // namespace
