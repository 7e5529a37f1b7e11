// The H.264 parser on hand-built streams: access-unit boundaries, NAL unit items, sync and
// picture types, durations, times and group counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/parsers/h264/test_support.h"
#include "tests/spl/h264/builders.h"

namespace {

using h264test::ParserRun;
using spltest::Concat;
using spltest::PpsSpec;
using spltest::RbspWriter;
using spltest::SliceSpec;
using spltest::SpsSpec;
using Bytes = std::vector<uint8_t>;

// NAL unit types of a length-prefixed sample, in order.
std::vector<int> NalTypes(const Bytes& sample) {
  std::vector<int> types;
  // The low five bits of the first byte are the type: 0x65 & 0x1F is 5. An empty unit would have
  // no such byte to read.
  for (const Bytes& unit : h264test::NalUnits(sample)) types.push_back(unit[0] & 0x1F);
  return types;
}

// Whether any NAL unit of a length-prefixed sample holds a start code.
bool HasStartCode(const Bytes& sample) {
  static const uint8_t kStartCode[] = {0, 0, 1};
  for (const Bytes& unit : h264test::NalUnits(sample)) {
    // Looking for three bytes also finds the four-byte form, which ends in the same 00 00 01.
    if (std::search(unit.begin(), unit.end(), kStartCode, kStartCode + 3) != unit.end()) return true;
  }
  return false;
}

// The payload goes in as given, with no escape bytes added, so it must not contain a start code
// itself.
Bytes Raw(uint8_t header, const Bytes& payload) {
  Bytes out = {0, 0, 0, 1, header};
  for (uint8_t b : payload) out.push_back(b);
  return out;
}

// 0xF0 is three bits of primary_pic_type (7, any slice type), the stop bit and four zero bits.
Bytes Aud() { return Raw(0x09, {0xF0}); }

Bytes Sei(uint32_t type, const Bytes& payload) {
  RbspWriter w;
  spltest::SeiMessage(w, type, payload);
  // The message ends on a byte boundary, so the trailing bits are a whole byte: the stop bit and
  // seven zeros.
  w.U(8, 0x80);
  return spltest::Nal(0, 6, w);
}

Bytes RecoverySei() { return Sei(6, spltest::RecoveryPointPayload(0)); }

// Picture timing without HRD: pic_struct and its clock flags, all clear.
Bytes PicTimingSei(uint32_t picStruct) {
  // Clock flags per pic_struct, so the argument must be 0 to 8. Value 7 has two flags, giving 4 +
  // 2 = 6 bits before the trailing bits; a clear flag means no timestamp follows it.
  static const int kClocks[] = {1, 1, 1, 2, 2, 3, 3, 2, 3};
  RbspWriter w;
  w.U(4, picStruct);
  for (int i = 0; i < kClocks[picStruct]; ++i) w.Bit(0);
  return Sei(1, w.Trailing().Data());
}

// Builds NAL units from one pair of parameter sets. Slice headers are written by the values sps
// and pps hold at the time of the call, so set those first: a later change does not reach bytes
// already built, and slices made after it no longer match a set sent earlier.
struct Stream {
  SpsSpec sps;
  PpsSpec pps;
  Bytes Sps() const { return spltest::Sps(sps); }
  Bytes Pps() const { return spltest::Pps(pps); }
  // Two IDR pictures in a row need different idrId values, since that is what tells their slices
  // apart when frame number and order count are both 0.
  Bytes Idr(uint32_t poc = 0, uint64_t idrId = 0) const {
    SliceSpec s;
    s.type = 5;
    s.refIdc = 3;
    s.sliceType = 7;
    s.idrPicId = idrId;
    s.pocLsb = poc;
    return spltest::Slice(s, sps, pps);
  }
  Bytes Slice(uint64_t sliceType, uint32_t frameNum, uint32_t poc, uint8_t refIdc = 2) const {
    SliceSpec s;
    s.sliceType = sliceType;
    s.frameNum = frameNum;
    s.pocLsb = poc;
    s.refIdc = refIdc;
    return spltest::Slice(s, sps, pps);
  }
  // The two fields of a frame share frameNum and differ in the bottom flag; that is what lets the
  // parser pair them. The sequence set must have frameMbsOnly false, or its slice headers have no
  // room for the field flags.
  Bytes Field(uint8_t type, uint32_t frameNum, uint32_t poc, bool bottom) const {
    SliceSpec s;
    s.type = type;
    s.refIdc = 3;
    s.sliceType = type == 5 ? 7 : 5;
    s.frameNum = frameNum;
    s.pocLsb = poc;
    s.field = true;
    s.bottom = bottom;
    return spltest::Slice(s, sps, pps);
  }
};

// Finish is needed before looking at the samples: the last picture has no following unit to show
// that it is complete.
ParserRun& Parse(ParserRun& run, const Bytes& stream) {
  run.Push(stream);
  run.Finish();
  return run;
}

std::vector<std::vector<int>> SampleNalTypes(const ParserRun& run) {
  std::vector<std::vector<int>> out;
  for (const auto& s : run.owner.samples) out.push_back(NalTypes(parsers_test::SampleBytes(*s)));
  return out;
}

// Units ahead of the first slice belong to that slice's picture. With bKeepPS at 0 the two
// parameter sets are left out of the sample, but the SEI unit stays.
TEST(H264Synthetic, ParameterSetsAndSeiJoinTheIdrPicture) {
  Stream st;
  const Bytes stream = Concat({st.Sps(), st.Pps(), RecoverySei(), st.Idr(), st.Slice(5, 1, 2)});
  for (uint32_t keepPs : {1u, 0u}) {
    ParserRun run;
    run.owner.settings.bKeepPS = keepPs;
    Parse(run, stream);
    ASSERT_EQ(run.owner.samples.size(), 2u);
    const std::vector<int> expected = keepPs ? std::vector<int>{7, 8, 6, 5} : std::vector<int>{6, 5};
    EXPECT_EQ(SampleNalTypes(run)[0], expected);
    EXPECT_EQ(run.Sample(0).sync, 1);
    EXPECT_EQ(run.Sample(0).pictureType, 1u);
    EXPECT_EQ(run.Sample(0).pictureClass, 1);
    EXPECT_EQ(run.Sample(1).sync, 0);
    EXPECT_EQ(run.Sample(1).pictureType, 2u);
  }
}

TEST(H264Synthetic, ThreeByteStartCodeBecomesFourByteLength) {
  Stream st;
  // Three bytes of start code leave a unit of 7 bytes, so the sample must begin with the length 00
  // 00 00 07 and grow by one byte against the input.
  Bytes aud = {0, 0, 1, 0x09, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};  // 10 bytes
  const Bytes stream = Concat({st.Sps(), st.Pps(), st.Idr(), aud, st.Slice(5, 1, 2)});
  ParserRun run;
  Parse(run, stream);
  ASSERT_EQ(run.owner.samples.size(), 2u);
  const Bytes second = parsers_test::SampleBytes(*run.owner.samples[1]);
  const Bytes expectedStart = {0, 0, 0, 7, 0x09, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  ASSERT_GE(second.size(), expectedStart.size());
  EXPECT_EQ(Bytes(second.begin(), second.begin() + 11), expectedStart);
}

TEST(H264Synthetic, FieldPairsMakeOneSampleEach) {
  Stream st;
  st.sps.frameMbsOnly = false;
  for (bool audPerField : {false, true}) {
    SCOPED_TRACE(audPerField ? "AUD per field" : "no AUD");
    Bytes stream = Concat({st.Sps(), st.Pps()});
    auto add = [&](const Bytes& field) {
      // A delimiter ahead of the second field must not split the pair, so both rounds expect the
      // same four samples.
      if (audPerField) stream = Concat({stream, Aud()});
      stream = Concat({stream, field});
    };
    add(st.Field(5, 0, 0, false));
    add(st.Field(5, 0, 1, true));
    for (uint32_t f = 1; f <= 3; ++f) {
      add(st.Field(1, f, 4 * f, false));
      add(st.Field(1, f, 4 * f + 1, true));
    }
    ParserRun run;
    Parse(run, stream);
    ASSERT_EQ(run.owner.samples.size(), 4u);
    for (const auto& types : SampleNalTypes(run)) {
      size_t slices = 0;
      // Counts only slice units, since the first sample also holds parameter sets and one round
      // adds delimiters.
      for (int t : types) slices += (t == 1 || t == 5) ? 1 : 0;
      EXPECT_EQ(slices, 2u);
    }
  }
}

// The single top field finds no bottom field before the next frame starts, so it becomes a sample
// by itself and does not absorb the frame: 1 + 2 = 3.
TEST(H264Synthetic, FieldThenTwoFramesMakeThreeSamples) {
  Stream st;
  st.sps.frameMbsOnly = false;
  ParserRun run;
  // Frame slices of a stream that may also code fields.
  Parse(run, Concat({st.Sps(), st.Pps(), st.Field(5, 0, 0, false), st.Slice(5, 1, 4), st.Slice(5, 2, 8)}));
  EXPECT_EQ(run.owner.samples.size(), 3u);
}

TEST(H264Synthetic, UnknownNalTypesAreSeparateUnits) {
  Stream st;
  // Where a unit lands depends on its type: 19 (0x13) follows the IDR slice and stays with that
  // picture, while SEI and type 14 (0x6E) open the next one. Type 10 (0x0A), an end of sequence
  // without payload, closes the last sample.
  const Bytes stream = Concat({st.Sps(), st.Pps(), st.Idr(), Raw(0x13, {0x88, 0x99}), Sei(45, {0x11, 0x22}),
                               Raw(0x6E, {0x40, 0x11, 0x22}), st.Slice(5, 1, 2), Raw(0x0A, {})});
  ParserRun run;
  Parse(run, stream);
  ASSERT_EQ(run.owner.samples.size(), 2u);
  EXPECT_EQ(SampleNalTypes(run)[0], (std::vector<int>{7, 8, 5, 19}));
  EXPECT_EQ(SampleNalTypes(run)[1], (std::vector<int>{6, 14, 1, 10}));
  for (const auto& s : run.owner.samples) {
    const Bytes b = parsers_test::SampleBytes(*s);
    EXPECT_TRUE(h264test::IsNalList(b));
    EXPECT_FALSE(HasStartCode(b));
  }
}

TEST(H264Synthetic, SlicesWithUnknownParameterSetsAreDropped) {
  Stream st;
  SliceSpec unknownPps;
  unknownPps.ppsId = 3;
  unknownPps.frameNum = 1;
  // The first slice comes before any parameter set and the other names picture set 3, which is
  // never sent. Neither may create a sample or leave its bytes in a neighbouring one.
  const Bytes stream = Concat({st.Slice(5, 0, 0), st.Sps(), st.Pps(), st.Idr(),
                               spltest::Slice(unknownPps, st.sps, st.pps), st.Slice(5, 1, 2)});
  ParserRun run;
  Parse(run, stream);
  ASSERT_EQ(run.owner.samples.size(), 2u);
  EXPECT_EQ(SampleNalTypes(run)[0], (std::vector<int>{7, 8, 5}));
  EXPECT_EQ(SampleNalTypes(run)[1], (std::vector<int>{1}));
}

TEST(H264Synthetic, MidStreamSequenceParameterSetChangeApplies) {
  Stream first;
  first.sps.vui = true;  // 1/50 ticks: 400000
  Stream second = first;
  second.sps.timeScale = 60;  // 333333
  second.sps.lsbMinus4 = 2;   // wider pic_order_cnt_lsb in the slices after it
  // No picture set follows the new sequence set, so the one already received must work with it.
  // The order count 40 needs the new width of 4 + 2 = 6 bits; read with the old width, the rest of
  // the header would shift.
  const Bytes stream = Concat({first.Sps(), first.Pps(), first.Idr(), first.Slice(5, 1, 2), second.Sps(),
                               second.Idr(0, 1), second.Slice(5, 1, 40)});
  for (uint32_t keepPs : {1u, 0u}) {
    ParserRun run;
    run.owner.settings.bKeepPS = keepPs;
    Parse(run, stream);
    ASSERT_EQ(run.owner.samples.size(), 4u);
    EXPECT_EQ(run.Sample(1).parserDuration, 400000);
    // Two pictures of 1/30 s from 0.8 s: 333333 and 333334, exact in total.
    for (size_t i : {2, 3}) EXPECT_NEAR(run.Sample(i).parserDuration, 333333, 1) << i;
    // Rounding applies to the times, not to the single durations: 0.8 s + 2/30 s is 8666667 units,
    // less 8000000 leaves 666667.
    EXPECT_EQ(run.Sample(2).parserDuration + run.Sample(3).parserDuration, 666667);
    // The changed set stays in its sample even when repeats are dropped.
    EXPECT_EQ(SampleNalTypes(run)[2], (std::vector<int>{7, 5}));
  }
}

// Switching back to the sample entry's set changes what a decoder holds, so that set stays;
// its next repeat changes nothing and is left out.
TEST(H264Synthetic, ASetSwitchedBackToStaysInItsSample) {
  Stream first;
  Stream second = first;
  second.sps.lsbMinus4 = 2;
  ParserRun run;
  run.owner.settings.bKeepPS = 0;
  Parse(run, Concat({first.Sps(), first.Pps(), first.Idr(), first.Slice(5, 1, 2), second.Sps(), second.Idr(0, 1),
                     second.Slice(5, 1, 40), first.Sps(), first.Idr(0, 2), first.Slice(5, 1, 2), first.Sps(),
                     first.Idr(0, 3)}));
  // The third and fifth samples carry a set because it differs from the one before it. The last
  // does not, as the first set is already in force by then.
  EXPECT_EQ(SampleNalTypes(run), (std::vector<std::vector<int>>{{5}, {1}, {7, 5}, {1}, {7, 5}, {1}, {5}}));
}

TEST(H264Synthetic, RepeatedIdenticalParameterSetsFollowKeepPs) {
  Stream st;
  // The second IDR has idrId 1 so that it counts as a new picture even without the sets between
  // them.
  const Bytes stream = Concat({st.Sps(), st.Pps(), st.Idr(), st.Sps(), st.Pps(), st.Idr(0, 1)});
  ParserRun run;
  run.owner.settings.bKeepPS = 0;
  Parse(run, stream);
  EXPECT_EQ(SampleNalTypes(run), (std::vector<std::vector<int>>{{5}, {5}}));
}

TEST(H264Synthetic, RecoveryPointMakesAnIntraPictureSync) {
  Stream st;
  for (bool withSei : {true, false}) {
    Bytes stream = Concat({st.Sps(), st.Pps(), st.Idr(), st.Slice(5, 1, 2)});
    if (withSei) stream = Concat({stream, RecoverySei()});
    stream = Concat({stream, st.Slice(7, 2, 4), st.Slice(5, 3, 6)});
    ParserRun run;
    Parse(run, stream);
    ASSERT_EQ(run.owner.samples.size(), 4u);
    EXPECT_EQ(run.Sample(2).pictureType, 1u);
    EXPECT_EQ(run.Sample(2).sync, withSei ? 1 : 0);
  }
}

// A P slice whose reference marking ends with memory_management_control_operation 5.
Bytes ResettingSlice(const Stream& st, uint32_t frameNum, uint32_t poc) {
  // The header is written field by field in syntax order. frame_num takes a fixed 4 bits, so
  // frameNum must stay below 16, and no field flag is written, so the sequence set must be
  // frame-only.
  RbspWriter w;
  w.UE(0).UE(5).UE(st.pps.ppsId).U(4, frameNum).U(static_cast<uint32_t>(4 + st.sps.lsbMinus4), poc);
  w.Bit(0).Bit(0);            // no reference index override, no list modification
  w.Bit(1).UE(5).UE(0);       // adaptive marking: operation 5, end
  w.SE(2).UE(0).SE(0).SE(0);  // slice_qp_delta, deblocking
  w.U(16, 0xFFFF);            // slice data
  // The reference value must not be 0: a slice has marking operations only in a reference picture.
  return spltest::Nal(2, 1, w);
}

// After a memory reset the order counts start again: every earlier picture is shown before
// the resetting one, and the pictures after it follow their new counts.
TEST(H264Synthetic, MemoryResetOutputsEarlierPicturesFirst) {
  Stream st;
  ParserRun run;
  // The resetting picture counts as 0 once decoded, so the later counts 4 and 2 sort after it
  // although its own header says 8. Frame numbers start again too, which is why the next slice has
  // number 1.
  Parse(run, Concat({st.Sps(), st.Pps(), st.Idr(), st.Slice(5, 1, 4), st.Slice(6, 2, 2, 0), ResettingSlice(st, 2, 8),
                     st.Slice(5, 1, 4), st.Slice(6, 2, 2, 0)}));
  ASSERT_EQ(run.owner.samples.size(), 6u);
  // With no timing in the stream the default duration is added whole: five periods are 1666665,
  // not the 1666667 of an exact 1/30 s.
  const int64_t d = 333333;
  const int64_t shown[] = {0, 2, 1, 3, 5, 4};  // in frame periods, decoding order
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(run.Sample(i).parserTime, shown[i] * d) << "picture " << i;
  EXPECT_EQ(run.Sample(3).sync, 0);
}

TEST(H264Synthetic, PicStructSevenDoublesTheDuration) {
  Stream st;
  st.sps.vui = true;
  // Without this flag in the sequence set the timing SEI would carry no pic_struct.
  st.sps.picStruct = true;
  ParserRun run;
  Parse(run, Concat({st.Sps(), st.Pps(), PicTimingSei(0), st.Idr(), PicTimingSei(7), st.Slice(5, 1, 2),
                     PicTimingSei(0), st.Slice(5, 2, 4)}));
  ASSERT_EQ(run.owner.samples.size(), 3u);
  EXPECT_EQ(run.Sample(0).parserDuration, 400000);
  EXPECT_EQ(run.Sample(1).parserDuration, 800000);
  // The doubled picture moves its successor: 400000 + 800000 = 1200000.
  EXPECT_EQ(run.Sample(2).parserTime, 1200000);
}

// 3:2 pulldown of film in NTSC fields: pictures of three and two fields of 1001/60000 s
// alternate, and each starts at the exact time of the fields before it.
TEST(H264Synthetic, PulldownPicturesStartAtTheExactTimeOfTheirFields) {
  Stream st;
  st.sps.vui = true;
  st.sps.picStruct = true;
  st.sps.unitsInTick = 1001;
  st.sps.timeScale = 60000;
  Bytes stream = Concat({st.Sps(), st.Pps(), PicTimingSei(5), st.Idr()});
  // pic_struct 5 shows three fields (top, bottom, top again) and 0 shows a frame of two.
  for (uint32_t i = 1; i < 12; ++i) stream = Concat({stream, PicTimingSei(i % 2 == 0 ? 5 : 0), st.Slice(5, i, 2 * i)});
  ParserRun run;
  Parse(run, stream);
  ASSERT_EQ(run.owner.samples.size(), 12u);
  int64_t fields = 0;
  // A field lasts 166833.33 units, so rounding each duration alone would drift. Three fields end
  // at 500500 and five at 834167, which makes the second picture 333667 long.
  const auto exact = [](int64_t n) { return std::llround(n * 1001 * 1e7 / 60000); };
  for (size_t i = 0; i < 12; ++i) {
    const int64_t shown = i % 2 == 0 ? 3 : 2;
    EXPECT_EQ(run.Sample(i).parserTime, exact(fields)) << "picture " << i;
    EXPECT_EQ(run.Sample(i).parserDuration, exact(fields + shown) - exact(fields)) << "picture " << i;
    fields += shown;
  }
}

TEST(H264Synthetic, FrameRateGivesFixedDuration) {
  Stream st;
  const Bytes stream = Concat({st.Sps(), st.Pps(), st.Idr(), st.Slice(5, 1, 2), st.Slice(5, 2, 4)});
  struct Case {
    double rate;
    int64_t duration;
  };
  // 25 frames per second give 10000000 / 25 = 400000. A rate of zero or below sets no fixed
  // duration: the getter returns 0 and the pictures get the default 333333.
  for (const Case& c : {Case{25.0, 400000}, Case{0.0, 333333}, Case{-25.0, 333333}}) {
    ParserRun run(c.rate);
    EXPECT_EQ(run.parser->GetFixedFrameDuration(), c.rate > 0 ? c.duration : 0);
    Parse(run, stream);
    ASSERT_EQ(run.owner.samples.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(run.Sample(i).parserDuration, c.duration);
  }
}

TEST(H264Synthetic, OneMarkPerAccessUnitGivesItsStart) {
  Stream st;
  // Each push is one whole access unit with its own start time. The third is a B picture shown
  // before the second, yet the marks are expected in decoding order.
  const std::vector<Bytes> units = {Concat({st.Sps(), st.Pps(), st.Idr()}), st.Slice(5, 1, 4),
                                    st.Slice(1, 2, 2, 0)};
  ParserRun run;
  for (size_t i = 0; i < units.size(); ++i) {
    const int64_t start = 1000000 + 400000 * static_cast<int64_t>(i);
    ASSERT_EQ(run.parser->PushData(units[i].data(), static_cast<uint32_t>(units[i].size()), start, kMissingTime, 0), 0);
  }
  run.Finish();
  ASSERT_EQ(run.owner.samples.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(run.Sample(i).start, 1000000 + 400000 * static_cast<int64_t>(i));
    // The stop time comes from the picture's duration, not from the next mark, which is 400000
    // later.
    EXPECT_EQ(run.Sample(i).stop, run.Sample(i).start + 333333);
  }
}

TEST(H264Synthetic, GroupsAndStreamConstant) {
  Stream st;
  ParserRun run;
  run.Push(Concat({st.Sps(), st.Pps(), st.Idr(), st.Slice(5, 1, 2), st.Slice(5, 2, 4), st.Idr(0, 1)}));
  // The second IDR is the last unit pushed and may still go on, so the first group is not yet
  // closed.
  EXPECT_EQ(run.groups, (std::vector<uint32_t>{}));
  EXPECT_EQ(run.parser->GetStreamConstant(), 0u);
  run.Push(Concat({st.Slice(5, 1, 4), st.Slice(6, 2, 2, 0), st.Slice(5, 2, 6)}));
  run.Finish();
  // The group counts the three pictures ahead of the second IDR. The four from that IDR on are not
  // reported, even after Finish, as no further sync picture closes them.
  EXPECT_EQ(run.groups, (std::vector<uint32_t>{3}));
  EXPECT_EQ(run.parser->GetStreamConstant(), 1u);
  EXPECT_FALSE(run.parser->PopPendingEntry());
}

TEST(H264Synthetic, WindowWithoutStartCodeKeepsOnlyThreeBytes) {
  ParserRun run;
  const Bytes noise(5000, 0x5A);
  run.Push(noise);
  // Three bytes are kept whatever their values, because a four-byte start code could have begun
  // there.
  EXPECT_EQ(run.parser->BufferedBytes(), 3u);
  run.Push(Bytes{0, 0});
  // The window slides instead of growing: two zeros push out two older bytes, leaving 5A 00 00.
  EXPECT_EQ(run.parser->BufferedBytes(), 3u);
  run.Finish();
  EXPECT_TRUE(run.owner.samples.empty());
}

}  // namespace
