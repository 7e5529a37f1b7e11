// The MPEG-1/2 video parser on bit-built streams: where samples begin and end, their times,
// types and group sizes, and streams that start, end or are coded in unusual ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/alloc_fail.h"
#include "tests/parsers/mpeg2/test_support.h"
#include "tests/spl/mpeg2/builders.h"

namespace {

using namespace mpeg2test;

constexpr int64_t kFrame = 400000;  // 25 frames per second

struct Expected {
  uint32_t type;   // 1 I, 2 P, 3 B
  int64_t start;   // in frames
};

void ExpectSamples(const Mpeg2Run& run, const std::vector<Expected>& expected) {
  ASSERT_EQ(run.Count(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const CMP4BufferedSampleEx& s = run.Sample(i);
    EXPECT_EQ(s.pictureType, expected[i].type) << "sample " << i;
    EXPECT_EQ(s.sync, expected[i].type == 1 ? 1 : 0) << "sample " << i;
    EXPECT_EQ(s.start, expected[i].start * kFrame) << "sample " << i;
    EXPECT_EQ(s.stop, s.start + kFrame) << "sample " << i;
    EXPECT_EQ(s.parserTime, s.start) << "sample " << i;
    EXPECT_EQ(s.parserDuration, kFrame) << "sample " << i;
  }
}

// Distinct presentation times that run from 0 without gaps.
void ExpectGapless(const Mpeg2Run& run) {
  std::set<int64_t> starts;
  for (size_t i = 0; i < run.Count(); ++i) starts.insert(run.Sample(i).start);
  ASSERT_EQ(starts.size(), run.Count()) << "two samples share a start";
  int64_t expected = 0;
  for (int64_t start : starts) {
    EXPECT_EQ(start, expected);
    expected += kFrame;
  }
}

Mpeg2Run& RunWhole(Mpeg2Run& run, const Bytes& stream) {
  run.Push(stream);
  run.Finish();
  EXPECT_EQ(run.status, 0);
  return run;
}

TEST(Mpeg2Parser, GroupInPresentationTimes) {
  const Bytes head = Concat({SequenceStart(), Gop(), Picture(1, 2)});
  const Bytes stream = Concat({head, Picture(3, 0), Picture(3, 1), Picture(2, 5)});
  Mpeg2Run run;
  RunWhole(run, stream);
  ExpectSamples(run, {{1, 2}, {3, 0}, {3, 1}, {2, 5}});
  EXPECT_EQ(SampleBytes(run.Sample(0)), head) << "sequence header, GOP and I picture";
  size_t total = 0;
  for (size_t i = 0; i < run.Count(); ++i) total += run.Sample(i).GetSize();
  EXPECT_EQ(total, stream.size()) << "every byte in exactly one sample";
}

TEST(Mpeg2Parser, GroupSizesAndPictureCounter) {
  const Bytes first = Concat({SequenceStart(), Gop(), Picture(1, 0), Picture(2, 3), Picture(3, 1), Picture(3, 2)});
  Mpeg2Run run;
  run.Push(Concat({first, Gop(), Picture(1, 0)}));
  EXPECT_EQ(run.parser.GetPictureCounter(), 4u) << "the last I picture is not cut yet";
  EXPECT_TRUE(run.groups.empty()) << "the group ends when the next I picture is emitted";
  run.Push(Picture(2, 1));
  EXPECT_EQ(run.groups, std::vector<uint32_t>({4}));
  EXPECT_EQ(run.parser.GetPictureCounter(), 5u);
  run.Finish();
  EXPECT_EQ(run.groups, std::vector<uint32_t>({4, 2}));
  EXPECT_EQ(run.parser.GetPictureCounter(), 6u);
}

// Streams whose shape decides where samples begin: each gives one sample per frame, every
// picture once, and distinct gapless times.
struct ShapeCase {
  const char* name;
  Bytes stream;
  std::vector<Expected> expected;
};

std::vector<ShapeCase> ShapeCases() {
  const Bytes seq = SequenceStart();
  std::vector<ShapeCase> cases;
  // Begins mid-group: a picture and a GOP before the first sequence header are dropped.
  cases.push_back({"cut at its second picture",
                   Concat({Slice(2), Picture(3, 1), Gop(), Picture(2, 4), seq, Gop(), Picture(1, 0), Picture(2, 1)}),
                   {{1, 0}, {2, 1}}});
  cases.push_back({"double end code",
                   Concat({seq, Gop(), Picture(1, 0), Picture(2, 1), EndCode(), EndCode(), seq, Gop(), Picture(1, 0)}),
                   {{1, 0}, {2, 1}, {1, 2}}});
  cases.push_back({"end code first", Concat({EndCode(), seq, Gop(), Picture(1, 0), Picture(2, 1), EndCode()}),
                   {{1, 0}, {2, 1}}});
  // temporal_reference counts from the GOP header, not from each I picture.
  cases.push_back({"two I pictures per GOP",
                   Concat({seq, Gop(), Picture(1, 0), Picture(2, 1), Picture(1, 2), Picture(2, 3), Gop(), Picture(1, 0)}),
                   {{1, 0}, {2, 1}, {1, 2}, {2, 3}, {1, 4}}});
  cases.push_back({"no GOP headers",
                   Concat({seq, Picture(1, 1), Picture(3, 0), Picture(1, 1), Picture(3, 0), Picture(2, 2)}),
                   {{1, 1}, {3, 0}, {1, 3}, {3, 2}, {2, 4}}});
  // Every picture behind its own sequence header: each header opens the next sample.
  Bytes intra;
  for (int i = 0; i < 6; ++i) intra = Concat({intra, seq, Gop(), Picture(1, 0, static_cast<uint8_t>(0x40 + i))});
  cases.push_back({"-g 1 with a sequence header per picture", intra,
                   {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}});
  // A top and a bottom field with one temporal_reference make one frame.
  const Bytes top = Concat({PictureHeader(1, 0), PictureCodingExtension(1, false), Slice(1)});
  const Bytes bottom = Concat({PictureHeader(2, 0), PictureCodingExtension(2, false), Slice(1)});
  const Bytes top1 = Concat({PictureHeader(2, 1), PictureCodingExtension(1, false), Slice(1)});
  const Bytes bottom1 = Concat({PictureHeader(2, 1), PictureCodingExtension(2, false), Slice(1)});
  cases.push_back({"field-picture pairs", Concat({seq, Gop(), top, bottom, top1, bottom1}), {{1, 0}, {2, 1}}});
  return cases;
}

TEST(Mpeg2Parser, EveryShapeGivesOneSamplePerFrame) {
  for (const ShapeCase& c : ShapeCases()) {
    SCOPED_TRACE(c.name);
    Mpeg2Run run;
    RunWhole(run, c.stream);
    ExpectSamples(run, c.expected);
    ExpectGapless(run);
  }
}

TEST(Mpeg2Parser, GopAndUserDataOpenTheNextSample) {
  const Bytes first = Concat({SequenceStart(), Gop(), Picture(1, 0)});
  const Bytes second = Concat({UserData(), Picture(2, 1)});
  const Bytes third = Concat({Gop(), UserData(), Picture(1, 0)});
  Mpeg2Run run;
  RunWhole(run, Concat({first, second, third, EndCode()}));
  ASSERT_EQ(run.Count(), 3u);
  EXPECT_EQ(SampleBytes(run.Sample(0)), first);
  EXPECT_EQ(SampleBytes(run.Sample(1)), second);
  EXPECT_EQ(SampleBytes(run.Sample(2)), Concat({third, EndCode()})) << "the end code closes the last sample";
  // User data between a picture header and its first slice stays with that picture.
  const Bytes ownData = Concat({SequenceStart(), Gop(), PictureHeader(1, 0), PictureCodingExtension(), UserData(), Slice()});
  Mpeg2Run own;
  RunWhole(own, Concat({ownData, Picture(2, 1)}));
  ASSERT_EQ(own.Count(), 2u);
  EXPECT_EQ(SampleBytes(own.Sample(0)), ownData);
}

TEST(Mpeg2Parser, WithoutSequenceHeaderNothingComesOut) {
  Mpeg2Run run;
  RunWhole(run, Concat({Gop(), Picture(1, 0), Picture(2, 1), Picture(2, 2)}));
  EXPECT_EQ(run.Count(), 0u);
  EXPECT_LE(run.mostBuffered, 3u + 64) << "bytes before a sequence header are not kept";
}

TEST(Mpeg2Parser, DataWithoutPicturesStaysBounded) {
  Bytes junk(3 << 20, 0x77);
  for (size_t at = 0; at + 4 < junk.size(); at += 997) junk[at] = junk[at + 1] = 0, junk[at + 2] = 1, junk[at + 3] = 0xB2;
  Mpeg2Run run;
  run.Push(Concat({SequenceStart(), junk}), {65536});
  run.Push(Concat({Gop(), Picture(1, 0), Picture(2, 1)}));
  run.Finish();
  EXPECT_EQ(run.status, 0);
  EXPECT_LT(run.mostBuffered, (1u << 20) + 2 * 65536);
  EXPECT_EQ(run.Count(), 2u);
}

TEST(Mpeg2Parser, TimeMarksGiveTheirTimes) {
  const Bytes first = Concat({SequenceStart(), Gop(), Picture(1, 0)});
  const Bytes second = Picture(2, 1);
  Mpeg2Run run;
  ASSERT_EQ(run.parser.PushData(first.data(), static_cast<uint32_t>(first.size()), 5000000, 5400000, 0), 0);
  ASSERT_EQ(run.parser.PushData(second.data(), static_cast<uint32_t>(second.size()), 5400000, kMissingTime, 0), 0);
  run.Finish();
  ASSERT_EQ(run.Count(), 2u);
  EXPECT_EQ(run.Sample(0).start, 5000000);
  EXPECT_EQ(run.Sample(0).stop, 5400000);
  EXPECT_EQ(run.Sample(1).start, kFrame) << "a mark without a stop leaves the parser's times";
}

// A failed allocation returns -29 and loses nothing the parser took: the pictures come out on
// the next call, or the push was refused whole.
TEST(Mpeg2Parser, AllocationFailuresLoseNoPicture) {
  const Bytes stream = Concat({SequenceStart(), Gop(), Picture(1, 0), Picture(2, 3), Picture(3, 1), Picture(3, 2),
                               Gop(), Picture(1, 0), Picture(2, 1)});
  for (uint64_t k = 1; k < 40; ++k) {
    Mpeg2Run run;
    {
      testsupport::ScopedAllocationFailure fail(k);
      run.Push(stream);
    }
    const bool hit = testsupport::AllocationFailureHit();
    if (hit) {
      EXPECT_EQ(run.status, -29) << k;
    }
    run.status = 0;
    run.Finish();
    EXPECT_EQ(run.status, 0) << k;
    EXPECT_TRUE(run.Count() == 6 || (hit && run.Count() == 0)) << k << ": " << run.Count();
    if (!hit) break;
  }
}

}  // namespace
