/*
 * GoogleTest checks of the SPL_H264 readers for NAL units, parameter sets, slice headers and SEI
 * on short streams that the tests assemble themselves. A spec struct describes the values, a
 * spltest builder turns it into bytes, and a Parse helper runs the reader and folds its state into
 * one Result, which the test compares before it looks at fields. Slice headers can be read only
 * with the parameter sets they refer to, so slice tests first fill both maps through MakeSets.
 * Much of the coverage sits at limits: a value at its bound and one just past it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "builders.h"
#include "spl/h264/nal_unit.h"
#include "spl/h264/pps.h"
#include "spl/h264/sei.h"
#include "spl/h264/slice.h"
#include "spl/h264/slice_state.h"
#include "spl/h264/sps.h"

namespace {

using namespace SPL_H264;
using spltest::Nal;
using spltest::PpsSpec;
using spltest::RbspWriter;
using spltest::SliceSpec;
using spltest::SpsSpec;
using Bytes = std::vector<uint8_t>;

// The two failures differ in what can follow: after kNeedsMoreData the same unit may still parse
// once more bytes arrive, while kInvalid stays wrong whatever comes next.
enum class Result { kValid, kNeedsMoreData, kInvalid };

template <class Header>
Result ResultOf(const Header& h, bool returned) {
  // Callers run Parse inside the argument list and pass the header by reference, so this reads the
  // state after parsing and ties the return value to IsValid. It is an EXPECT because fatal gtest
  // assertions do not compile in a function that returns a value.
  EXPECT_EQ(returned, h.IsValid());
  if (h.IsValid()) return Result::kValid;
  return h.NeedsMoreData() ? Result::kNeedsMoreData : Result::kInvalid;
}

Result ParseSps(const Bytes& b, H264HdrSeqParSet& sps) {
  return ResultOf(sps, sps.Parse(b.data(), static_cast<int32_t>(b.size())));
}

Result ParsePps(const Bytes& b, H264HdrPictParSet& pps) {
  return ResultOf(pps, pps.Parse(b.data(), static_cast<int32_t>(b.size())));
}

TEST(H264NalTest, StartCodesAndHeaders) {
  // Header bytes split into 1 forbidden bit, 2 bits of nal_ref_idc and 5 bits of nal_unit_type:
  // 0x67 is 0 11 00111, giving 3 and 7, and 0x41 is 0 10 00001, giving 2 and 1.
  const Bytes four = {0, 0, 0, 1, 0x67, 0x42};
  const Bytes three = {0, 0, 1, 0x41, 0x9A};
  H264HdrNU nu;
  EXPECT_TRUE(nu.Parse(four.data(), 6));
  EXPECT_EQ(nu.start_code_length, 4);
  EXPECT_EQ(nu.nal_ref_idc, 3);
  EXPECT_EQ(nu.nal_unit_type, 7);
  EXPECT_TRUE(nu.Parse(three.data(), 5));
  EXPECT_EQ(nu.start_code_length, 3);
  EXPECT_EQ(nu.nal_ref_idc, 2);
  EXPECT_EQ(nu.nal_unit_type, 1);
  // A bare start code, and then three zero bytes that could still grow into one, are incomplete
  // rather than wrong.
  EXPECT_FALSE(nu.Parse(four.data(), 4));
  EXPECT_TRUE(nu.NeedsMoreData());
  EXPECT_FALSE(nu.Parse(four.data(), 3));
  EXPECT_TRUE(nu.NeedsMoreData());
  // 0xE7 is 0x67 with the forbidden top bit set; more data cannot repair that, so NeedsMoreData
  // must be false.
  const Bytes forbidden = {0, 0, 1, 0xE7, 0};
  EXPECT_FALSE(nu.Parse(forbidden.data(), 5));
  EXPECT_FALSE(nu.NeedsMoreData());
  for (uint8_t type : {0, 16, 17, 18, 21, 31}) {
    const Bytes b = {0, 0, 1, type, 0};
    EXPECT_FALSE(nu.Parse(b.data(), 5)) << int(type);
  }
  H264HdrAccessUD aud;
  for (uint8_t type : {9, 24}) {
    const Bytes b = {0, 0, 0, 1, type, 0x10};
    EXPECT_TRUE(aud.Parse(b.data(), 6));
  }
  const Bytes filler = {0, 0, 1, 12, 0xFF, 0xFF, 0x80};
  H264HdrFiller f;
  EXPECT_TRUE(f.Parse(filler.data(), 7));
  EXPECT_EQ(f.start_code_length, 3);
}

TEST(H264SpsTest, ScalingLists) {
  SpsSpec spec;
  spec.profile = 100;
  spec.scaling = true;
  spec.widthMbs = 21;
  H264HdrSeqParSet sps;
  ASSERT_EQ(ParseSps(spltest::Sps(spec), sps), Result::kValid);
  // List 0 asks for the default matrix. The reader records that in the flag alone and leaves the
  // entries at 8, so code that uses the lists has to look at the flag first.
  EXPECT_EQ(sps.use_default_scaling_matrix_4x4_flag[0], 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(sps.scaling_list_4x4[0][i], 8);
  EXPECT_EQ(sps.use_default_scaling_matrix_4x4_flag[1], 0);
  // The 8x8 lists follow six 4x4 lists, so index 1 here is list 7. Scaling starts from 8, and 8 +
  // 1 = 9 then holds to the last entry.
  EXPECT_EQ(sps.scaling_list_8x8[1][0], 9);  // first delta +1 of list 7
  EXPECT_EQ(sps.scaling_list_8x8[1][63], 9);
  EXPECT_EQ(sps.pic_width_in_mbs_minus1, 21u);
  // 4:4:4 carries twelve lists; the fields after them must still line up.
  spec.profile = 244;
  spec.chromaFormat = 3;
  // List 0 now opens with 8 + 5 = 13 and no longer selects the default, so the flag set by the
  // previous parse has to be cleared.
  spec.firstScalingDelta = 5;
  ASSERT_EQ(ParseSps(spltest::Sps(spec), sps), Result::kValid);
  EXPECT_EQ(sps.use_default_scaling_matrix_4x4_flag[0], 0);
  EXPECT_EQ(sps.scaling_list_4x4[0][0], 13);
  EXPECT_EQ(sps.seq_scaling_list_present_flag[11], 1);
  EXPECT_EQ(sps.pic_width_in_mbs_minus1, 21u);
  EXPECT_EQ(sps.chroma_format_idc, 3u);
}

TEST(H264SpsTest, PicOrderCountCycle) {
  SpsSpec spec;
  spec.pocType = 1;
  spec.pocCycle = 255;
  H264HdrSeqParSet sps;
  ASSERT_EQ(ParseSps(spltest::Sps(spec), sps), Result::kValid);
  EXPECT_EQ(sps.num_ref_frames_in_pic_order_cnt_cycle, 255u);
  EXPECT_EQ(sps.offset_for_ref_frame[254], 254 % 5 - 2);
  EXPECT_EQ(sps.offset_for_ref_frame[127], 127 % 5 - 2);
  EXPECT_EQ(sps.pic_width_in_mbs_minus1, 10u);
}

// num_units_in_tick and time_scale whose zero bytes land on every byte offset, so that the
// escaped stream has emulation-prevention bytes inside and around them.
TEST(H264SpsTest, EscapedTimingValues) {
  const uint32_t values[] = {1, 3, 0x100, 0x300, 0x10000, 0x30000, 0x1000000, 0x3000000, 0, 0x03000003};
  // As Exp-Golomb codes these widths take 1, 3, 5, 7 and 9 bits, so the fields coded after the
  // width shift by two bits from one round to the next.
  for (uint64_t width : {0, 1, 3, 7, 15}) {
    for (uint32_t ticks : values) {
      SpsSpec spec;
      spec.vui = true;
      spec.widthMbs = width;
      spec.unitsInTick = ticks;
      spec.timeScale = ticks ^ 0x3;
      H264HdrSeqParSet sps;
      ASSERT_EQ(ParseSps(spltest::Sps(spec), sps), Result::kValid);
      EXPECT_EQ(sps.num_units_in_tick, ticks);
      EXPECT_EQ(sps.time_scale, ticks ^ 0x3);
      EXPECT_EQ(sps.pic_width_in_mbs_minus1, width);
    }
  }
}

// Durations are in units of 100 ns and a frame lasts two ticks: 2 * 1001 * 10000000 / 60000 is
// 333666.67, cut to 333666. The period keeps the ratio unreduced, here 2002 over 60000. Where
// timing gives no usable duration the picture height decides: 576 lines get 400000, the 1088-line
// and 144-line sets get 333333.
TEST(H264SpsTest, FrameDuration) {
  struct Case {
    bool vui;
    uint32_t ticks, scale;
    uint64_t heightMapUnits;
    bool frameMbsOnly;
    int32_t duration;
    uint64_t periodTicks, periodScale;  // the exact period
  };
  // Map units count 16 lines in frame-only streams and 32 otherwise, so 35 gives 36 * 16 = 576 and
  // 17 gives 18 * 32 = 576. The last three rows have timing but fall back: 2 / 0xFFFFFFFF s is
  // below one 100 ns unit, 2 * 0xFFFFFFFF s does not fit in int32_t, and zero ticks give no
  // duration.
  const Case cases[] = {
      {true, 1001, 60000, 8, true, 333666, 2002, 60000},
      {true, 1, 50, 8, true, 400000, 2, 50},
      {false, 0, 0, 67, true, 333333, 333333, 10000000},  // 1088 lines
      {false, 0, 0, 35, true, 400000, 400000, 10000000},  // 576 lines
      {false, 0, 0, 17, false, 400000, 400000, 10000000},  // 288 lines per field, 576 per frame
      {true, 1, 0xFFFFFFFF, 8, true, 333333, 333333, 10000000},
      {true, 0xFFFFFFFF, 1, 8, true, 333333, 333333, 10000000},
      {true, 0, 50, 35, true, 400000, 400000, 10000000},
  };
  for (const Case& c : cases) {
    SpsSpec spec;
    spec.vui = c.vui;
    spec.unitsInTick = c.ticks;
    spec.timeScale = c.scale;
    spec.heightMapUnits = c.heightMapUnits;
    spec.frameMbsOnly = c.frameMbsOnly;
    H264HdrSeqParSet sps;
    ASSERT_EQ(ParseSps(spltest::Sps(spec), sps), Result::kValid);
    EXPECT_EQ(sps.GetFrameDuration(), c.duration) << c.ticks << "/" << c.scale;
    EXPECT_EQ(sps.GetFramePeriod().ticks, c.periodTicks) << c.ticks << "/" << c.scale;
    EXPECT_EQ(sps.GetFramePeriod().scale, c.periodScale) << c.ticks << "/" << c.scale;
  }
  EXPECT_EQ(H264HdrSeqParSet().GetFrameDuration(), 333333);
}

TEST(H264SpsTest, HostileValues) {
  struct Case {
    const char* name;
    SpsSpec spec;
    Result result;
  };
  auto with = [](auto change) {
    SpsSpec s;
    change(s);
    return s;
  };
  // Some values would look legal in narrow storage: 258 cut to eight bits is 2, a valid
  // pic_order_cnt_type, and 256 becomes a cycle of 0. The reader has to check the full decoded
  // number before storing it. cpbCountMinus1 31 means 32 entries and passes, 32 means 33 and
  // fails; a scaling delta has to lie in -128..127.
  const Case cases[] = {
      {"cycle 256", with([](SpsSpec& s) { s.pocType = 1; s.pocCycle = 256; }), Result::kInvalid},
      {"cycle 2^31", with([](SpsSpec& s) { s.pocType = 1; s.pocCycle = 1ull << 31; }), Result::kInvalid},
      {"lsb 13", with([](SpsSpec& s) { s.lsbMinus4 = 13; }), Result::kInvalid},
      {"lsb 40", with([](SpsSpec& s) { s.lsbMinus4 = 40; }), Result::kInvalid},
      {"lsb 12", with([](SpsSpec& s) { s.lsbMinus4 = 12; }), Result::kValid},
      {"poc type 258", with([](SpsSpec& s) { s.pocType = 258; }), Result::kInvalid},
      {"sps id 32", with([](SpsSpec& s) { s.spsId = 32; }), Result::kInvalid},
      {"delta scale 200",
       with([](SpsSpec& s) { s.profile = 100; s.scaling = true; s.firstScalingDelta = 200; }), Result::kInvalid},
      {"delta scale -129",
       with([](SpsSpec& s) { s.profile = 100; s.scaling = true; s.firstScalingDelta = -129; }), Result::kInvalid},
      {"chroma 4", with([](SpsSpec& s) { s.profile = 100; s.chromaFormat = 4; }), Result::kInvalid},
      {"cpb count 32", with([](SpsSpec& s) { s.vui = true; s.nalHrd = true; s.cpbCountMinus1 = 32; }),
       Result::kInvalid},
      {"cpb count 31", with([](SpsSpec& s) { s.vui = true; s.nalHrd = true; s.cpbCountMinus1 = 31; }),
       Result::kValid},
  };
  for (const Case& c : cases) {
    H264HdrSeqParSet sps;
    EXPECT_EQ(ParseSps(spltest::Sps(c.spec), sps), c.result) << c.name;
  }
  // seq_parameter_set_id coded with 32 and 40 leading zeros.
  for (uint32_t zeros : {32u, 40u}) {
    RbspWriter w;
    // Profile, constraint flags and level come first, then the id. An Exp-Golomb code with 32
    // leading zeros stands for 2^32 - 1 plus its suffix, here 4294967295, and 40 zeros go beyond
    // 32 bits; neither may wrap to a small id.
    w.U(8, 66).U(8, 0).U(8, 30).U(zeros, 0).Bit(1).U(zeros, 0).UE(0).UE(0).UE(1).Trailing();
    H264HdrSeqParSet sps;
    EXPECT_EQ(ParseSps(Nal(3, 7, w), sps), Result::kInvalid) << zeros;
  }
  // Every prefix of a valid set needs more data. (The values avoid zero runs: a dropped
  // emulation-prevention byte reads as zero fill at the end of a cut set.)
  SpsSpec spec;
  spec.vui = true;
  spec.nalHrd = true;
  spec.unitsInTick = 0x01010101;
  spec.timeScale = 0x32323232;
  const Bytes full = spltest::Sps(spec);
  // The longest prefix is two bytes short of the full set; a cut of just the last byte is not
  // tried, as that byte may hold nothing but trailing bits. At n = 0 the reader gets a size of 0.
  for (size_t n = 0; n + 1 < full.size(); ++n) {
    H264HdrSeqParSet sps;
    const Bytes prefix(full.begin(), full.begin() + static_cast<long>(n));
    EXPECT_EQ(ParseSps(prefix, sps), Result::kNeedsMoreData) << n;
  }
}

TEST(H264SpsTest, SubsetAndReuse) {
  SpsSpec spec;
  spec.profile = 118;
  spec.numViewsMinus1 = 1;
  H264HdrSubSetSeqParSet subset;
  ASSERT_EQ(ParseSps(spltest::Sps(spec, 15), subset), Result::kValid);
  EXPECT_EQ(subset.num_views_minus1, 1u);
  EXPECT_EQ(ParseSps(spltest::Sps(spec, 7), subset), Result::kInvalid);
  // A reused header starts from defaults: nothing of the 4:4:4 set survives.
  H264HdrSeqParSet sps;
  SpsSpec high;
  high.profile = 244;
  high.chromaFormat = 3;
  ASSERT_EQ(ParseSps(spltest::Sps(high), sps), Result::kValid);
  ASSERT_EQ(ParseSps(spltest::Sps(SpsSpec()), sps), Result::kValid);
  EXPECT_EQ(sps.chroma_format_idc, 1u);
}

TEST(H264PpsTest, SliceGroupMaps) {
  struct Case {
    const char* name;
    PpsSpec spec;
    Result result;
  };
  auto with = [](auto change) {
    PpsSpec p;
    // This index is coded after the slice group map, so finding 2 in it later shows that the map
    // was read to its exact end.
    p.refIdxL0 = 2;
    change(p);
    return p;
  };
  // A type 6 map lists mapUnitsMinus1 + 1 ids, 99 for a value of 98, each of 2 bits for three
  // groups. The huge row promises 2^31 + 1 ids and writes ten, so the reader runs out of data
  // rather than failing on the count. 256 and 2^31 have zero low bytes and would pass as 0 if
  // narrowed before the range check.
  const Case cases[] = {
      {"type 0", with([](PpsSpec& p) { p.sliceGroupsMinus1 = 3; p.mapType = 0; }), Result::kValid},
      {"type 2", with([](PpsSpec& p) { p.sliceGroupsMinus1 = 2; p.mapType = 2; }), Result::kValid},
      {"type 6", with([](PpsSpec& p) { p.sliceGroupsMinus1 = 2; p.mapType = 6; p.mapUnitsMinus1 = 98; p.mapIdsWritten = 99; }),
       Result::kValid},
      {"type 6 huge", with([](PpsSpec& p) { p.sliceGroupsMinus1 = 2; p.mapType = 6; p.mapUnitsMinus1 = 1ull << 31; p.mapIdsWritten = 10; }),
       Result::kNeedsMoreData},
      {"groups 8", with([](PpsSpec& p) { p.sliceGroupsMinus1 = 8; }), Result::kInvalid},
      {"groups 2^31", with([](PpsSpec& p) { p.sliceGroupsMinus1 = 1ull << 31; }), Result::kInvalid},
      {"map type 7", with([](PpsSpec& p) { p.sliceGroupsMinus1 = 1; p.mapType = 7; }), Result::kInvalid},
      {"ref idx 32", with([](PpsSpec& p) { p.refIdxL0 = 32; }), Result::kInvalid},
      {"pps id 256", with([](PpsSpec& p) { p.ppsId = 256; }), Result::kInvalid},
  };
  for (const Case& c : cases) {
    H264HdrPictParSet pps;
    EXPECT_EQ(ParsePps(spltest::Pps(c.spec), pps), c.result) << c.name;
    if (c.result == Result::kValid) {
      EXPECT_EQ(pps.num_ref_idx_l0_default_active_minus1, 2u) << c.name;
      EXPECT_EQ(pps.chroma_qp_index_offset, -2) << c.name;
      EXPECT_EQ(pps.slice_group_map_type, c.spec.mapType) << c.name;
    }
  }
}

struct Sets {
  SeqParSetMap sps;
  PictParSetMap pps;
};

Sets MakeSets(const SpsSpec& s, const PpsSpec& p, uint8_t spsType = 7) {
  Sets sets;
  H264HdrSeqParSet sps = spsType == 7 ? H264HdrSeqParSet() : H264HdrSubSetSeqParSet();
  const Bytes sb = spltest::Sps(s, spsType);
  EXPECT_TRUE(sps.Parse(sb.data(), static_cast<int32_t>(sb.size())));
  // For type 15 the same bytes go through the subset reader as well, and AssignParsed hands its
  // result to the base object that is stored in the map.
  if (spsType == 15) {
    H264HdrSubSetSeqParSet subset;
    EXPECT_TRUE(subset.Parse(sb.data(), static_cast<int32_t>(sb.size())));
    sps.AssignParsed(subset);
  }
  sets.sps[static_cast<uint16_t>(sps.seq_parameter_set_id)] = sps;
  H264HdrPictParSet pps;
  const Bytes pb = spltest::Pps(p);
  EXPECT_TRUE(pps.Parse(pb.data(), static_cast<int32_t>(pb.size())));
  sets.pps[static_cast<uint16_t>(pps.pic_parameter_set_id)] = pps;
  return sets;
}

Result ParseSlice(const Bytes& b, const Sets& sets, H264HdrSlice& slice) {
  return ResultOf(slice, slice.Parse(b.data(), static_cast<int32_t>(b.size()), sets.sps, sets.pps));
}

TEST(H264SliceTest, SeparateColourPlanesAndMultiview) {
  SpsSpec planes;
  planes.profile = 244;
  planes.chromaFormat = 3;
  // colour_plane_id is coded only for separately coded planes and sits ahead of frame_num, so the
  // 9 and 5 below line up only if its two bits were read.
  planes.separatePlanes = true;
  const Sets sets = MakeSets(planes, PpsSpec());
  SliceSpec s;
  s.colourPlane = 2;
  s.frameNum = 9;
  s.pocLsb = 5;
  H264HdrSlice slice;
  ASSERT_EQ(ParseSlice(spltest::Slice(s, planes, PpsSpec()), sets, slice), Result::kValid);
  EXPECT_EQ(slice.colour_plane_id, 2);
  EXPECT_EQ(slice.frame_num, 9u);
  EXPECT_EQ(slice.pic_order_cnt_lsb, 5u);
  EXPECT_EQ(slice.slice_qp_delta, 2);

  SpsSpec mvc;
  mvc.profile = 118;
  const Sets mvcSets = MakeSets(mvc, PpsSpec(), 15);
  SliceSpec ext;
  ext.type = 20;
  ext.interViewModification = true;
  ext.frameNum = 3;
  ASSERT_EQ(ParseSlice(spltest::Slice(ext, mvc, PpsSpec()), mvcSets, slice), Result::kValid);
  EXPECT_EQ(slice.view_id, 1);
  EXPECT_EQ(slice.non_idr_flag, 1);
  // The field keeps the last code read, and 3 is the one that ends the modification list.
  EXPECT_EQ(slice.modification_of_pic_nums_idc, 3);
  EXPECT_EQ(slice.frame_num, 3u);
  EXPECT_EQ(slice.slice_qp_delta, 2);
  EXPECT_FALSE(slice.IsIDR());
}

TEST(H264SliceTest, HostileSlices) {
  const Sets sets = MakeSets(SpsSpec(), PpsSpec());
  struct Case {
    const char* name;
    uint64_t sliceType;
    uint64_t ppsId;
    Result result;
  };
  // Types 5 to 9 repeat 0 to 4, so 9 passes and 10 does not. Two rows catch narrowing: 258 would
  // shrink to 2 in eight bits, and pps id 65536 would become 0 in a 16-bit map key and find the
  // stored set. A set that is not in the map counts as invalid, not as missing data.
  const Case cases[] = {
      {"P", 0, 0, Result::kValid},
      {"slice type 9", 9, 0, Result::kValid},
      {"slice type 10", 10, 0, Result::kInvalid},
      {"slice type 258", 258, 0, Result::kInvalid},
      {"unknown pps", 0, 1, Result::kInvalid},
      {"pps id 65536", 0, 65536, Result::kInvalid},
  };
  for (const Case& c : cases) {
    SliceSpec s;
    s.sliceType = c.sliceType;
    s.ppsId = c.ppsId;
    H264HdrSlice slice;
    EXPECT_EQ(ParseSlice(spltest::Slice(s, SpsSpec(), PpsSpec()), sets, slice), c.result) << c.name;
  }
  // Truncated headers need more data.
  const Bytes full = spltest::Slice(SliceSpec(), SpsSpec(), PpsSpec());
  for (size_t n = 4; n + 2 < full.size(); ++n) {
    H264HdrSlice slice;
    EXPECT_EQ(ParseSlice(Bytes(full.begin(), full.begin() + static_cast<long>(n)), sets, slice),
              Result::kNeedsMoreData)
        << n;
  }
}

// Reference list modifications beyond one per active index and marking lists longer than a
// decoded picture buffer can use are invalid, so that no slice makes its reader loop over
// the data after it.
TEST(H264SliceTest, ListLengthsAreBounded) {
  PpsSpec pps;
  // A minus-one value: three active indices, so three modifications are allowed and the fourth is
  // refused.
  pps.refIdxL0 = 2;
  const Sets sets = MakeSets(SpsSpec(), pps);
  struct Case {
    uint32_t modifications;
    uint32_t markingOps;
    Result result;
  };
  const Case cases[] = {{3, 0, Result::kValid}, {4, 0, Result::kInvalid}, {0, 66, Result::kValid},
                        {0, 67, Result::kInvalid}};
  for (const Case& c : cases) {
    SliceSpec s;
    s.modifications = c.modifications;
    s.markingOps = c.markingOps;
    H264HdrSlice slice;
    EXPECT_EQ(ParseSlice(spltest::Slice(s, SpsSpec(), pps), sets, slice), c.result)
        << c.modifications << " " << c.markingOps;
  }
}

TEST(H264SliceStateTest, NewPictureRules) {
  SpsSpec paff;
  paff.frameMbsOnly = false;
  const Sets sets = MakeSets(paff, PpsSpec());
  const H264HdrSeqParSet& sps = sets.sps.at(0);
  auto parse = [&](const SliceSpec& s) {
    H264HdrSlice slice;
    EXPECT_EQ(ParseSlice(spltest::Slice(s, paff, PpsSpec()), sets, slice), Result::kValid);
    return slice;
  };
  struct Case {
    const char* name;
    SliceSpec a, b;
    bool newPicture;
  };
  auto slice = [](uint8_t refIdc, uint8_t type, bool field, bool bottom, uint64_t idr, uint32_t lsb) {
    SliceSpec s;
    s.refIdc = refIdc;
    s.type = type;
    s.field = field;
    s.bottom = bottom;
    s.idrPicId = idr;
    s.pocLsb = lsb;
    return s;
  };
  // Two fields of opposite parity are separate pictures even with equal lsb, and so are a field
  // and a frame. The lsb separates frames but not fields of the same parity, and a change of
  // nal_ref_idc alone separates nothing here.
  const Case cases[] = {
      {"nal_ref_idc only", slice(2, 1, false, false, 0, 4), slice(0, 1, false, false, 0, 4), false},
      {"idr_pic_id", slice(3, 5, false, false, 0, 0), slice(3, 5, false, false, 1, 0), true},
      {"opposite parity", slice(2, 1, true, false, 0, 4), slice(2, 1, true, true, 0, 4), true},
      {"same parity, other lsb", slice(2, 1, true, false, 0, 4), slice(2, 1, true, false, 0, 6), false},
      {"frames, other lsb", slice(2, 1, false, false, 0, 4), slice(2, 1, false, false, 0, 6), true},
      {"field and frame", slice(2, 1, true, false, 0, 4), slice(2, 1, false, false, 0, 4), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(H264StateSlices::IsNewPicture(parse(c.a), parse(c.b), sps), c.newPicture) << c.name;
  }
  // A default-constructed slice stands for having no predecessor, so the first slice of a stream
  // opens a picture.
  EXPECT_TRUE(H264StateSlices::IsNewPicture(H264HdrSlice(), parse(cases[0].a), sps));
  H264StateSlices state;
  EXPECT_TRUE(state.IsNewFrame());
  EXPECT_TRUE(state.IsNewPictureFlag());
  EXPECT_EQ(state.GetPictureValue(), 0u);
}

Bytes Sei(const std::vector<std::pair<uint32_t, Bytes>>& messages, bool trailing = true) {
  RbspWriter w;
  for (const auto& [type, payload] : messages) spltest::SeiMessage(w, type, payload);
  if (trailing) w.Trailing();
  return Nal(0, 6, w);
}

Result ParseSei(const Bytes& b, const H264HdrSeqParSet* sps, H264HdrSEI& sei) {
  return ResultOf(sei, sei.Parse(b.data(), static_cast<int32_t>(b.size()), sps));
}

TEST(H264SeiTest, MessageWalk) {
  SpsSpec timed;
  timed.vui = true;
  timed.picStruct = true;
  H264HdrSeqParSet sps;
  ASSERT_EQ(ParseSps(spltest::Sps(timed), sps), Result::kValid);
  const Bytes userData(20, 0x00);  // zero runs: the payload gets emulation-prevention bytes
  auto picTiming = [](uint32_t picStruct) {
    RbspWriter w;
    // Four bits of pic_struct and three clear clock_timestamp_flag bits, then the stop bit:
    // pic_struct 5 gives 0101 000 1, or 0x51.
    w.U(4, picStruct);
    for (int i = 0; i < 3; ++i) w.Bit(0);
    return w.Trailing().Data();
  };
  H264HdrSEI sei;
  ASSERT_EQ(ParseSei(Sei({{6, spltest::RecoveryPointPayload(7)}, {5, userData}}), &sps, sei), Result::kValid);
  EXPECT_EQ(sei.payloadTypes, (std::vector<uint32_t>{6, 5}));
  EXPECT_EQ(sei.recoveryPoint.recovery_frame_cnt, 7u);
  EXPECT_EQ(sei.recoveryPoint.exact_match_flag, 1);

  ASSERT_EQ(ParseSei(Sei({{45, Bytes{0, 0, 1, 0x20}}, {1, picTiming(5)}}), &sps, sei), Result::kValid);
  EXPECT_EQ(sei.payloadTypes, (std::vector<uint32_t>{45, 1}));
  EXPECT_EQ(sei.picTiming.present, 1u);
  EXPECT_EQ(sei.picTiming.pic_struct, 5);
  // pic_struct 5 shows three fields: three clock slots and 3 / 2 = 1.5 frame durations.
  EXPECT_EQ(sei.picTiming.NumClockTS, 3);
  EXPECT_FLOAT_EQ(sei.picTiming.frameDurationFactor, 1.5f);

  // Skipped payloads: plain 03 bytes, escaped zero runs, and a zero run at the end that
  // makes the next message's type byte (1) take an emulation-prevention byte.
  const Bytes tricky = {3, 0x11, 3, 0, 0, 0, 0, 3, 0x40, 0, 0, 2, 0, 0};
  // Payload sizes count bytes without the emulation-prevention ones. 300 zeros grow by about 150
  // bytes in the stream, so skipping 300 raw bytes would land inside the payload and miss the
  // timing message.
  for (const Bytes& skipped : {tricky, Bytes(300, 0), Bytes(77, 3)}) {
    ASSERT_EQ(ParseSei(Sei({{5, skipped}, {1, picTiming(7)}}), &sps, sei), Result::kValid);
    EXPECT_EQ(sei.payloadTypes, (std::vector<uint32_t>{5, 1}));
    EXPECT_EQ(sei.picTiming.pic_struct, 7);
  }

  ASSERT_EQ(ParseSei(Sei({{300, Bytes{1, 2, 3}}, {6, spltest::RecoveryPointPayload(2)}}), &sps, sei),
            Result::kValid);
  EXPECT_EQ(sei.payloadTypes, (std::vector<uint32_t>{300, 6}));
  EXPECT_TRUE(sei.HasPayloadType(300));
  EXPECT_FALSE(sei.HasPayloadType(5));

  // pic_struct 9 is reserved. The unit stays valid, but the message is neither listed nor marked
  // present.
  ASSERT_EQ(ParseSei(Sei({{1, picTiming(9)}}), &sps, sei), Result::kValid);
  EXPECT_TRUE(sei.payloadTypes.empty());
  EXPECT_EQ(sei.picTiming.present, 0u);

  // Without a sequence parameter set, timing is not read.
  ASSERT_EQ(ParseSei(Sei({{1, picTiming(0)}}), nullptr, sei), Result::kValid);
  EXPECT_TRUE(sei.payloadTypes.empty());
}

// Readers whose length follows from their values stay inside their NAL unit: what runs into
// the next start code is invalid, what runs into the end of the data needs more data.
TEST(H264NalBoundsTest, SeiAndPpsStopAtTheNextStartCode) {
  const Bytes next = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x21, 0xFF, 0xFF, 0xFF};
  RbspWriter longer;
  // Announces ten payload bytes and delivers four. With next appended the buffer holds 16, enough
  // for a reader that ignores the start code, so the second check below catches one that runs on.
  longer.U(8, 5).U(8, 10).Bytes({1, 2, 3, 4});
  const Bytes sei = Nal(0, 6, longer);
  H264HdrSEI parsedSei;
  EXPECT_EQ(ParseSei(sei, nullptr, parsedSei), Result::kNeedsMoreData);
  EXPECT_EQ(ParseSei(spltest::Concat({sei, next}), nullptr, parsedSei), Result::kInvalid);
  // The last message of a unit is followed by the next unit's bytes, not by more messages.
  const Bytes complete = Nal(0, 6, RbspWriter().U(8, 5).U(8, 2).Bytes({7, 7}));
  EXPECT_EQ(ParseSei(spltest::Concat({complete, Bytes{0, 0, 1, 6, 5, 1, 9, 0x80}}), nullptr, parsedSei),
            Result::kValid);
  EXPECT_EQ(parsedSei.payloadTypes, (std::vector<uint32_t>{5}));

  PpsSpec map;
  map.sliceGroupsMinus1 = 1;
  map.mapType = 6;
  // 41 ids of one bit each for two groups, of which four are written; three copies of next supply
  // more than enough bits for a reader that did not stop.
  map.mapUnitsMinus1 = 40;
  map.mapIdsWritten = 4;
  const Bytes pps = spltest::Pps(map);
  H264HdrPictParSet parsedPps;
  EXPECT_EQ(ParsePps(pps, parsedPps), Result::kNeedsMoreData);
  EXPECT_EQ(ParsePps(spltest::Concat({pps, next, next, next}), parsedPps), Result::kInvalid);
}

TEST(H264SeiTest, HostileSizes) {
  H264HdrSEI sei;
  RbspWriter huge;
  huge.U(8, 5);
  // Each 0xFF adds 255 to the payload size and says that another size byte follows, so the size is
  // still open when the data ends.
  for (int i = 0; i < 1000; ++i) huge.U(8, 0xFF);
  EXPECT_EQ(ParseSei(Nal(0, 6, huge), nullptr, sei), Result::kNeedsMoreData);
  RbspWriter longer;
  longer.U(8, 5).U(8, 40).U(8, 1);
  EXPECT_EQ(ParseSei(Nal(0, 6, longer), nullptr, sei), Result::kNeedsMoreData);
  const Bytes wrongType = {0, 0, 1, 0x07, 0x80};
  EXPECT_EQ(ParseSei(wrongType, nullptr, sei), Result::kInvalid);
  const Bytes empty = {0, 0, 0, 1};
  EXPECT_EQ(ParseSei(empty, nullptr, sei), Result::kNeedsMoreData);
}

}  // namespace
