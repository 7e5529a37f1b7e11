/*
 * Exercises the video and audio frame queues against a fake owner that collects what they deliver.
 * Samples go in with a key, a time and a duration; a call then assigns times, either end to end or
 * from the frames' own times, and a delivery hands the samples to the owner, where the tests read
 * the results. Times must be assigned before delivery, because delivered entries leave the queue.
 * Running time and last span carry over from one batch to the next, so several tests run two
 * batches. The rest covers refused samples, moves and failed allocations.
 */
#include "parsers/framework/frame_sequence.h"

#include <gtest/gtest.h>

#include <vector>

#include "parsers/framework/buffered_sample.h"
#include "support/alloc_fail.h"
#include "tests/parsers/fakes.h"

namespace {

using parsers_test::FakeOwner;
constexpr int64_t M = kMissingTime;

// The queue owns the returned sample once Add has returned 0, and the owner does once it has
// accepted it.
CMP4BufferedSampleEx* NewSample(int64_t start = M, int64_t stop = M) {
  return new CMP4BufferedSampleEx(start, stop);
}

// A wrong index or a sample of another type throws here and fails the test, where a static cast
// would read on.
const CMP4BufferedSampleEx& At(const FakeOwner& owner, size_t i) {
  return dynamic_cast<const CMP4BufferedSampleEx&>(*owner.samples.at(i));
}

TEST(VideoFrameSequence, PresentationOrderRunsEndToEndByKey) {
  FakeOwner owner;
  CFrameSequenceVideo frames(&owner);
  // Listed in decode order. By key, the entry with key 0 runs from 0 to 100, key 1 from 100 to 300
  // and key 2 from 300 to 600.
  const uint64_t keys[] = {2, 0, 1};
  const int64_t durations[] = {300, 100, 200};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(frames.Add(NewSample(), keys[i], M, durations[i]), 0);
  frames.AssignTimesSequential();
  frames.DeliverAll();
  ASSERT_EQ(owner.samples.size(), 3u);
  // Delivered in queue (decode) order; times in key (presentation) order.
  EXPECT_EQ(At(owner, 1).parserTime, 0);    // key 0
  EXPECT_EQ(At(owner, 2).parserTime, 100);  // key 1
  EXPECT_EQ(At(owner, 0).parserTime, 300);  // key 2
  EXPECT_EQ(At(owner, 0).parserDuration, 300);
  // The running time carries on: a next group starts at 600.
  frames.Add(NewSample(), 0, M, 40);
  frames.AssignTimesSequential();
  frames.DeliverAll();
  // Key 0 occurs a second time, yet its entry starts at 300 + 300 = 600: keys order only the
  // entries queued together.
  EXPECT_EQ(At(owner, 3).parserTime, 600);
}

// The ordering by key has to be stable. Key 3 was added last but is timed first, at 0, and the two
// entries with key 5 follow at 100 and 200 in the order they were added.
TEST(VideoFrameSequence, EqualKeysAreTimedInDecodeOrder) {
  FakeOwner owner;
  CFrameSequenceVideo frames(&owner);
  frames.Add(NewSample(), 5, M, 100);
  frames.Add(NewSample(), 5, M, 100);
  frames.Add(NewSample(), 3, M, 100);
  frames.AssignTimesSequential();
  frames.DeliverAll();
  EXPECT_EQ(At(owner, 2).parserTime, 0);
  EXPECT_EQ(At(owner, 0).parserTime, 100);
  EXPECT_EQ(At(owner, 1).parserTime, 200);
}

// A parser time set beforehand wins over the durations given to Add: the first entry lasts 1000 -
// 0 = 1000 and not 400. The last entry has no successor and keeps its 400.
TEST(VideoFrameSequence, KnownParserTimesGiveTheDurations) {
  FakeOwner owner;
  CFrameSequenceVideo frames(&owner);
  CMP4BufferedSampleEx* a = NewSample();
  CMP4BufferedSampleEx* b = NewSample();
  b->parserTime = 1000;
  frames.Add(a, 0, M, 400);
  frames.Add(b, 1, M, 400);
  frames.AssignTimesSequential();
  EXPECT_EQ(a->parserTime, 0);
  EXPECT_EQ(a->parserDuration, 1000) << "up to the next entry's known time";
  EXPECT_EQ(b->parserDuration, 400);
  // The entries are dropped without delivery, so the checks through a and b have to come before
  // this.
  frames.DiscardAll();
}

// A duration of M marks an entry that is expected to stay without a parser time.
struct MarksRow {
  const char* name;
  std::vector<std::pair<uint64_t, int64_t>> keyAndTime;
  int64_t endTime;
  std::vector<int64_t> durations;  // per entry in queue order
};

TEST(VideoFrameSequence, DecodeOrderFromTheFramesOwnTimes) {
  // A duration is the distance to the next known time in key order. In the third row that gives
  // 400 - 0, 800 - 400 and 1000 - 800, listed by queue position as 200, 400, 400. A distance of 0
  // becomes 1, as in the second row. The last row skips the missing entry: 400 - 0 = 400, then
  // 1000 - 400 = 600.
  const MarksRow rows[] = {
      {"single entry, no end time", {{0, 500}}, M, {0}},
      {"next time not later", {{0, 500}, {1, 500}}, 900, {1, 400}},
      {"key order, last ends at the end time", {{2, 800}, {0, 0}, {1, 400}}, 1000, {200, 400, 400}},
      {"end time not later: previous duration", {{0, 0}, {1, 400}}, 100, {400, 400}},
      {"missing time takes no part", {{0, 0}, {1, M}, {2, 400}}, 1000, {400, M, 600}},
  };
  for (const MarksRow& row : rows) {
    FakeOwner owner;
    CFrameSequenceVideo frames(&owner);
    for (auto [key, time] : row.keyAndTime) frames.Add(NewSample(time, M), key, time, M);
    frames.AssignTimesFromMarks(row.endTime);
    frames.DeliverAll();
    for (size_t i = 0; i < row.durations.size(); ++i) {
      const CMP4BufferedSampleEx& s = At(owner, i);
      // Without a start there is no stop to compute, so the checks below do not apply to this
      // entry.
      if (!IsKnownTime(row.durations[i])) {
        EXPECT_EQ(s.parserTime, M) << row.name << " entry " << i;
        continue;
      }
      EXPECT_EQ(s.duration, row.durations[i]) << row.name << " entry " << i;
      EXPECT_EQ(s.parserDuration, row.durations[i]) << row.name << " entry " << i;
      EXPECT_EQ(s.stop, s.start + row.durations[i]) << row.name << " entry " << i;
    }
  }
}

// The last entry of the first call spans 1000 - 400 = 600. The queue must remember this beyond the
// delivery, which leaves it empty, because the end time 1500 lies before the next entry's 2000 and
// gives no span.
TEST(VideoFrameSequence, SingleEntryUsesTheLastSpan) {
  FakeOwner owner;
  CFrameSequenceVideo frames(&owner);
  frames.Add(NewSample(0, M), 0, 0, M);
  frames.Add(NewSample(400, M), 1, 400, M);
  frames.AssignTimesFromMarks(1000);
  frames.DeliverAll();
  frames.Add(NewSample(2000, M), 0, 2000, M);
  frames.AssignTimesFromMarks(1500);  // not later than the entry
  frames.DeliverAll();
  EXPECT_EQ(owner.samples.at(2)->duration, 600) << "span of the last entry of the previous call";
}

TEST(VideoFrameSequence, HasKeyAndCount) {
  // No owner is needed as long as nothing is delivered.
  CFrameSequenceVideo frames(nullptr);
  frames.Add(NewSample(), 7, M, M);
  EXPECT_TRUE(frames.HasKey(7));
  EXPECT_FALSE(frames.HasKey(8));
  EXPECT_EQ(frames.Count(), 1u);
  frames.SetTag(42);
  EXPECT_EQ(frames.GetTag(), 42u);
}

// Assigning runs twice over the kept entry and must not advance the running time for it again. It
// stays at 100 to 200, so the third entry starts at 200; timed afresh, the kept one would move to
// 200 and the third to 300. Audio results are read from start and stop, where the sequential video
// tests read the parser time.
TEST(AudioFrameSequence, EndToEndKeepsTheKeptEntrysTime) {
  FakeOwner owner;
  CFrameSequenceAudio frames(&owner);
  frames.Add(NewSample(), 0, M, 100);
  frames.Add(NewSample(), 1, M, 100);
  frames.AssignTimesSequential();
  EXPECT_EQ(frames.DeliverAllButLast(), 0);
  ASSERT_EQ(owner.samples.size(), 1u);
  EXPECT_EQ(owner.samples[0]->start, 0);
  EXPECT_EQ(owner.samples[0]->stop, 100);
  frames.Add(NewSample(), 2, M, 100);
  frames.AssignTimesSequential();  // the kept entry keeps its time
  frames.DeliverAll();
  ASSERT_EQ(owner.samples.size(), 3u);
  EXPECT_EQ(owner.samples[1]->start, 100);
  EXPECT_EQ(owner.samples[2]->start, 200);
  EXPECT_EQ(owner.samples[2]->duration, 100);
  // Nothing kept: the next batch follows the last frame handed over.
  frames.Add(NewSample(), 3, M, 100);
  frames.AssignTimesSequential();
  frames.DeliverAll();
  EXPECT_EQ(owner.samples[3]->start, 300);
}

TEST(AudioFrameSequence, FromMarks) {
  // The last entry of each row stays queued, so one start fewer than entries is expected. In the
  // third row the spacing 300 - 0 = 300 places the missing entries at 600 and 900, which gives the
  // delivered one at 600 its duration of 300. In the last row the durations are 0 although Add was
  // given 100: here that value does not stand in for a spacing.
  struct Row {
    const char* name;
    std::vector<int64_t> times;        // entry times (marks)
    std::vector<int64_t> parserTimes;  // M: none
    std::vector<int64_t> starts;       // expected starts of the delivered entries
    std::vector<int64_t> durations;
  } rows[] = {
      {"marks", {0, 250, 500}, {M, M, M}, {0, 250}, {250, 250}},
      {"missing first time takes the parser time", {M, M, M}, {0, 100, 200}, {0, 100}, {100, 100}},
      {"missing times continue with the last spacing", {0, 300, M, M}, {M, M, M, M}, {0, 300, 600},
       {300, 300, 300}},
      {"nothing known starts at 0", {M, M, M}, {M, M, M}, {0, 0}, {0, 0}},
  };
  for (const Row& row : rows) {
    FakeOwner owner;
    CFrameSequenceAudio frames(&owner);
    for (size_t i = 0; i < row.times.size(); ++i) {
      CMP4BufferedSampleEx* sample = NewSample(row.times[i], M);
      sample->parserTime = row.parserTimes[i];
      frames.Add(sample, i, row.times[i], 100);
    }
    frames.AssignTimesFromMarks(M);
    frames.DeliverAllButLast();
    ASSERT_EQ(owner.samples.size(), row.starts.size()) << row.name;
    for (size_t i = 0; i < row.starts.size(); ++i) {
      EXPECT_EQ(owner.samples[i]->start, row.starts[i]) << row.name << " " << i;
      EXPECT_EQ(owner.samples[i]->duration, row.durations[i]) << row.name << " " << i;
    }
    EXPECT_EQ(frames.Count(), 1u);
  }
}

TEST(AudioFrameSequence, DeliverAllButLastKeepsASingleEntry) {
  FakeOwner owner;
  CFrameSequenceAudio frames(&owner);
  frames.Add(NewSample(), 0, 0, 100);
  EXPECT_EQ(frames.DeliverAllButLast(), 0);
  EXPECT_TRUE(owner.samples.empty());
  EXPECT_EQ(frames.Count(), 1u);
}

// With any code but -29 the fake keeps the sample and then returns the code. The queue must
// therefore let go of it despite the failure and carry on with the next one.
TEST(FrameSequence, DeliveryReportsTheOwnersFirstFailureAfterHandingAllOver) {
  FakeOwner owner;
  owner.addResult = -25;
  CFrameSequenceVideo frames(&owner);
  frames.Add(NewSample(), 0, M, M);
  frames.Add(NewSample(), 1, M, M);
  EXPECT_EQ(frames.DeliverAll(), -25);
  EXPECT_EQ(owner.samples.size(), 2u);
  EXPECT_EQ(frames.Count(), 0u);
}

// On -29 the fake returns before taking the sample, so the queue still owns it. A second delivery
// has to begin with the same sample, with none lost or handed over twice.
TEST(FrameSequence, ASampleRefusedForMemoryStaysFirstInTheQueue) {
  FakeOwner owner;
  CFrameSequenceVideo frames(&owner);
  CMP4BufferedSample* first = NewSample();
  frames.Add(first, 0, M, M);
  frames.Add(NewSample(), 1, M, M);
  owner.addResult = -29;
  EXPECT_EQ(frames.DeliverAll(), -29);
  EXPECT_EQ(frames.Count(), 2u);
  owner.addResult = 0;
  EXPECT_EQ(frames.DeliverAll(), 0);
  ASSERT_EQ(owner.samples.size(), 2u);
  EXPECT_EQ(owner.samples[0].get(), first);
}

TEST(FrameSequence, MoveFromTakesTheEntriesOnce) {
  FakeOwner owner;
  CFrameSequenceAudio from(&owner);
  CFrameSequenceAudio to(nullptr);
  to.Add(NewSample(), 9, M, 100);  // discarded by the move
  from.Add(NewSample(), 0, M, 100);
  from.Add(NewSample(), 1, M, 100);
  from.SetTag(3);
  to.MoveFrom(from);
  // A move first discards what the target holds, so moving onto itself must do nothing, or both
  // entries would be lost.
  to.MoveFrom(to);
  EXPECT_EQ(from.Count(), 0u);
  EXPECT_EQ(to.Count(), 2u);
  EXPECT_EQ(to.GetTag(), 3u);
  to.AssignTimesSequential();
  to.DeliverAll();  // to the sink taken over from `from`
  EXPECT_EQ(owner.samples.size(), 2u);
  EXPECT_EQ(owner.samples[1]->start, 100);
}

// Most calls to Add find room already reserved, so the loop repeats until one has to allocate
// under the forced failure. The sample is created outside that scope so that only Add can fail.
TEST(FrameSequence, FailedAddLeavesTheSampleWithTheCaller) {
  CFrameSequenceVideo frames(nullptr);
  for (int i = 0; i < 600; ++i) {
    std::unique_ptr<CMP4BufferedSampleEx> sample(NewSample());
    int32_t status;
    {
      testsupport::ScopedAllocationFailure fail(1);
      status = frames.Add(sample.get(), i, M, M);
    }
    if (status == 0) {
      // The queue owns the sample now; without the release it would be deleted twice. After a
      // failure the unique_ptr keeps it and frees it.
      sample.release();
    } else {
      EXPECT_EQ(status, -29);
      EXPECT_EQ(frames.Count(), static_cast<uint32_t>(i)) << "nothing queued";
      return;
    }
  }
  FAIL() << "the queue never needed to allocate";
}

}  // namespace
