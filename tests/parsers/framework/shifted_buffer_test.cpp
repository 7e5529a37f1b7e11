#include "parsers/framework/shifted_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "parsers/framework/media_time.h"
#include "support/alloc_fail.h"

namespace {

struct Mark {
  int64_t offset;  // from the read pointer
  int64_t start;
  int64_t stop;
  bool operator==(const Mark& o) const { return offset == o.offset && start == o.start && stop == o.stop; }
};

// Marks in [read + from, read + to), with their positions (the tests using this consume
// nothing, so positions count from the read pointer).
std::vector<Mark> MarksIn(mux_mp4_CShiftedBuffer& buffer, int64_t from, int64_t to) {
  std::vector<Mark> marks;
  const uint8_t* read = buffer.GetReadPointer();
  buffer.CollectMarks(read + from, read + to, 0, [&](const TimeMark& m) {
    marks.push_back({static_cast<int64_t>(m.position), m.start, m.stop});
  });
  return marks;
}

std::vector<uint8_t> Bytes(size_t n, uint8_t seed = 0) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

std::vector<uint8_t> Unread(mux_mp4_CShiftedBuffer& buffer) {
  return std::vector<uint8_t>(buffer.GetReadPointer(), buffer.GetReadPointer() + buffer.GetSize());
}

constexpr int64_t M = kMissingTime;

std::vector<int64_t> AllStarts(mux_mp4_CShiftedBuffer& buffer, int32_t slack = 0) {
  std::vector<int64_t> starts;
  buffer.CollectMarks(buffer.GetReadPointer(), buffer.GetReadPointer() + buffer.GetSize() + 1, slack,
                      [&](const TimeMark& m) { starts.push_back(m.start); });
  return starts;
}


TEST(ShiftedBuffer, GrowsGeometricallyAndKeepsMarksOnTheirBytes) {
  mux_mp4_CShiftedBuffer buffer;
  ASSERT_EQ(buffer.GetCapacity(), 0x100000u);
  const auto first = Bytes(100, 1);
  ASSERT_EQ(buffer.Push(first.data(), 100, 10, 20), 0);
  const auto big = Bytes(0x180000, 3);
  ASSERT_EQ(buffer.Push(big.data(), static_cast<uint32_t>(big.size()), 30, 40), 0);
  EXPECT_EQ(buffer.GetCapacity(), 0x100000u + 2 * 0x180000u);
  // A push just past a full storage doubles it rather than adding twice the push.
  mux_mp4_CShiftedBuffer full;
  const auto fill = Bytes(0x100000);
  ASSERT_EQ(full.Push(fill.data(), 0x100000, M, M), 0);
  ASSERT_EQ(full.Push(fill.data(), 16, M, M), 0);
  EXPECT_EQ(full.GetCapacity(), 0x200000u);

  std::vector<uint8_t> expected(first);
  expected.insert(expected.end(), big.begin(), big.end());
  EXPECT_EQ(Unread(buffer), expected);
  EXPECT_EQ(MarksIn(buffer, 0, 1), (std::vector<Mark>{{0, 10, 20}}));
  EXPECT_EQ(MarksIn(buffer, 100, 101), (std::vector<Mark>{{100, 30, 40}}));
}

// A backlog as large as the bytes read before it stays where it is while there is room.
TEST(ShiftedBuffer, KeepsALargeBacklogInPlaceWhileThereIsRoom) {
  mux_mp4_CShiftedBuffer buffer;
  const auto bytes = Bytes(0x80000);
  ASSERT_EQ(buffer.Push(bytes.data(), 0x80000, 1, M), 0);
  buffer.ConsumeFront(0x40000);
  const uint8_t* read = buffer.GetReadPointer();
  ASSERT_EQ(buffer.Push(bytes.data(), 0x40000, 2, M), 0);
  EXPECT_EQ(buffer.GetReadPointer(), read) << "room after the write cursor: no move";
  ASSERT_EQ(buffer.Push(bytes.data(), 0x20000, 3, M), 0);
  EXPECT_EQ(buffer.GetReadPointer(), read) << "still room after the write cursor";
  EXPECT_EQ(buffer.GetCapacity(), 0x100000u);
  EXPECT_EQ(buffer.GetSize(), 0xA0000u);
  std::vector<uint8_t> expected(bytes.begin() + 0x40000, bytes.end());
  expected.insert(expected.end(), bytes.begin(), bytes.begin() + 0x40000);
  expected.insert(expected.end(), bytes.begin(), bytes.begin() + 0x20000);
  EXPECT_EQ(Unread(buffer), expected);
  EXPECT_EQ(AllStarts(buffer), (std::vector<int64_t>{2, 3}));
}

// A backlog of at most a sixteenth of the bytes read before it is moved to the front at the
// next push, room or not: it costs little, and the storage's end is then far away.
TEST(ShiftedBuffer, MovesACheapBacklogAtTheNextPush) {
  mux_mp4_CShiftedBuffer buffer;
  const auto bytes = Bytes(0x20000);
  ASSERT_EQ(buffer.Push(bytes.data(), 0x20000, 1, M), 0);
  const uint8_t* storage = buffer.GetReadPointer();
  buffer.ConsumeFront(0x1F000);
  ASSERT_EQ(buffer.Push(bytes.data(), 0x100, 2, M), 0);
  EXPECT_EQ(buffer.GetReadPointer(), storage);
  std::vector<uint8_t> expected(bytes.begin() + 0x1F000, bytes.end());
  expected.insert(expected.end(), bytes.begin(), bytes.begin() + 0x100);
  EXPECT_EQ(Unread(buffer), expected);
  EXPECT_EQ(MarksIn(buffer, 0x1000, 0x1001), (std::vector<Mark>{{0x20000, 2, M}}));
}

// When the space after the write cursor is short, a small backlog is moved to the front of
// the storage; a backlog of more than half of it makes the storage grow instead, so that it is
// not moved again on every later push.
TEST(ShiftedBuffer, MovesASmallBacklogAndGrowsForALargeOne) {
  struct Case {
    uint32_t consumed;  // of a first push of 0xF0000 bytes
    uint32_t capacity;  // after a second push of 0x20000
    bool moved;
  };
  for (const Case& c : {Case{0xE0000, 0x100000, true}, Case{0x10000, 0x200000, false}}) {
    SCOPED_TRACE(c.consumed);
    mux_mp4_CShiftedBuffer buffer;
    const auto first = Bytes(0xF0000, 1);
    const auto second = Bytes(0x20000, 2);
    ASSERT_EQ(buffer.Push(first.data(), 0xF0000, 1, M), 0);
    buffer.ConsumeFront(c.consumed);
    const uint8_t* storage = buffer.GetReadPointer() - c.consumed;
    ASSERT_EQ(buffer.Push(second.data(), 0x20000, 2, M), 0);
    EXPECT_EQ(buffer.GetCapacity(), c.capacity);
    if (c.moved) {
      EXPECT_EQ(buffer.GetReadPointer(), storage) << "moved to the front of the same storage";
    }
    std::vector<uint8_t> expected(first.begin() + c.consumed, first.end());
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(Unread(buffer), expected);
    const int64_t backlog = 0xF0000 - c.consumed;
    EXPECT_EQ(MarksIn(buffer, backlog, backlog + 1), (std::vector<Mark>{{0xF0000, 2, M}}));
  }
}

TEST(ShiftedBuffer, RefusesToPassTheInputLimitChangingNothing) {
  mux_mp4_CShiftedBuffer buffer;
  EXPECT_GE(mux_mp4_CShiftedBuffer::kDefaultInputLimit, uint64_t{256} << 20);
  buffer.SetInputLimit(0x180000);
  const auto bytes = Bytes(0x100000);
  ASSERT_EQ(buffer.Push(bytes.data(), 0x100000, 1, M), 0);
  ASSERT_EQ(buffer.Push(bytes.data(), 0x80000, 2, M), 0) << "exactly the limit";
  EXPECT_EQ(buffer.GetCapacity(), 0x180000u) << "growth stops at the limit";
  EXPECT_EQ(buffer.Push(bytes.data(), 1, 3, M), -29);
  EXPECT_EQ(buffer.GetSize(), 0x180000u);
  int marks = 0;
  buffer.CollectMarks(buffer.GetReadPointer(), buffer.GetReadPointer() + 0x200000, 0,
                      [&](const TimeMark&) { ++marks; });
  EXPECT_EQ(marks, 2);
}

TEST(ShiftedBuffer, GrowthPast32BitsFailsWithoutAllocating) {
  mux_mp4_CShiftedBuffer buffer;
  const auto bytes = Bytes(0x100000);
  ASSERT_EQ(buffer.Push(bytes.data(), 0x100000, M, M), 0);
  buffer.SetInputLimit(uint64_t{1} << 40);  // clamped to what the storage can address
  EXPECT_LE(buffer.GetInputLimit(), mux_mp4_CShiftedBuffer::kMaxInputLimit);
  for (uint32_t size : {0xFFFFFFF0u, 0x80000000u, 0x7FF00000u}) {
    testsupport::FailNthAllocation(UINT64_MAX);
    // The bytes are never read: the size alone decides.
    EXPECT_EQ(buffer.Push(bytes.data(), size, M, M), -29) << size;
    EXPECT_EQ(testsupport::DisarmAllocationFailure(), 0u) << size;
  }
  EXPECT_EQ(buffer.GetSize(), 0x100000u);
  EXPECT_EQ(buffer.GetCapacity(), 0x100000u);
}

TEST(ShiftedBuffer, FailedAllocationsChangeNothing) {
  // Earlier pushes vary so that the failing allocation is sometimes the storage's and
  // sometimes the mark list's.
  const auto bytes = Bytes(0x100000);
  int failures = 0;
  for (uint32_t pushes = 1; pushes <= 24; ++pushes) {
    for (uint64_t k = 1;; ++k) {
      mux_mp4_CShiftedBuffer buffer;
      const uint32_t piece = 0x100000 / pushes;
      for (uint32_t i = 0; i < pushes; ++i) ASSERT_EQ(buffer.Push(bytes.data(), piece, i, M), 0);
      const std::vector<uint8_t> before = Unread(buffer);
      testsupport::FailNthAllocation(k);
      const int32_t status = buffer.Push(bytes.data(), 0x100000, 99, M);
      testsupport::DisarmAllocationFailure();
      if (!testsupport::AllocationFailureHit()) {
        ASSERT_EQ(status, 0);
        break;
      }
      ++failures;
      EXPECT_EQ(status, -29);
      EXPECT_EQ(Unread(buffer), before);
      EXPECT_EQ(AllStarts(buffer).size(), pushes);
    }
  }
  EXPECT_GT(failures, 24) << "both the storage and the mark list failed at some point";
}

TEST(ShiftedBuffer, NullDataAndEmptyPushes) {
  mux_mp4_CShiftedBuffer buffer;
  EXPECT_EQ(buffer.Push(nullptr, 4, 1, 2), -28);
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_EQ(buffer.Push(nullptr, 0, 7, 8), 0) << "an empty push still marks the write cursor";
  std::vector<int64_t> starts;
  buffer.CollectMarks(buffer.GetReadPointer(), buffer.GetReadPointer() + 1, 0,
                      [&](const TimeMark& m) { starts.push_back(m.start); });
  EXPECT_EQ(starts, (std::vector<int64_t>{7}));
}

TEST(ShiftedBuffer, ConsumeFrontDropsTheMarksOutsideTheRest) {
  const auto bytes = Bytes(10);
  {
    mux_mp4_CShiftedBuffer buffer;
    buffer.Push(bytes.data(), 10, 1, M);
    buffer.Push(bytes.data(), 0, 2, M);  // at the write cursor
    buffer.ConsumeFront(10);
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_TRUE(AllStarts(buffer, 1000).empty()) << "consuming everything removes every mark";
  }
  {
    mux_mp4_CShiftedBuffer buffer;
    buffer.Push(bytes.data(), 4, 1, M);
    buffer.Push(bytes.data(), 4, 2, M);
    buffer.Push(bytes.data(), 4, 3, M);
    buffer.ConsumeFront(4);
    EXPECT_EQ(AllStarts(buffer, 1000), (std::vector<int64_t>{2, 3}))
        << "the mark at the old read cursor is gone, the one at the new stays";
    buffer.ConsumeFront(1000);
    EXPECT_EQ(buffer.GetSize(), 0u) << "consuming more than is unread consumes what is there";
  }
}

TEST(ShiftedBuffer, EraseRangeCarriesTimesToTheNextMarks) {
  mux_mp4_CShiftedBuffer buffer;
  const auto bytes = Bytes(4);
  buffer.Push(bytes.data(), 4, M, M);    // 0
  buffer.Push(bytes.data(), 4, 100, 5);  // 4: inside
  buffer.Push(bytes.data(), 4, 300, M);  // 8: inside
  buffer.Push(bytes.data(), 4, M, 900);  // 12: right after the range
  buffer.Push(bytes.data(), 4, M, M);    // 16
  uint8_t* read = buffer.GetReadPointer();
  EXPECT_FALSE(buffer.EraseRange(read + 18, 4)) << "past the unread data";
  ASSERT_TRUE(buffer.EraseRange(read + 4, 8));
  EXPECT_EQ(buffer.GetSize(), 12u);
  std::vector<TimeMark> marks;
  buffer.CollectMarks(read, read + 100, 0, [&](const TimeMark& m) { marks.push_back(m); });
  ASSERT_EQ(marks.size(), 5u);
  // The largest start goes to the first later mark without one, the largest stop to the
  // first later mark without one; a mark exactly at the end of the range moves back.
  EXPECT_EQ(marks[3].position, 4u);
  EXPECT_EQ(marks[3].start, 300);
  EXPECT_EQ(marks[3].stop, 900);
  EXPECT_EQ(marks[4].position, 8u);
  EXPECT_EQ(marks[4].start, M);
  EXPECT_EQ(marks[4].stop, 5);
  EXPECT_EQ(marks[1].position, 4u);
  EXPECT_EQ(marks[2].position, 4u);
  std::vector<uint8_t> expected(bytes);
  expected.insert(expected.end(), bytes.begin(), bytes.end());
  expected.insert(expected.end(), bytes.begin(), bytes.end());
  EXPECT_EQ(Unread(buffer), expected);
}

TEST(ShiftedBuffer, CollectMarksWithSlack) {
  mux_mp4_CShiftedBuffer buffer;
  const auto bytes = Bytes(10);
  buffer.Push(bytes.data(), 10, 1, M);  // 0
  buffer.Push(bytes.data(), 10, 2, M);  // 10
  buffer.Push(bytes.data(), 10, 3, M);  // 20
  uint8_t* read = buffer.GetReadPointer();
  struct Row {
    int from, to, slack;
    std::vector<int64_t> starts;
  } rows[] = {
      {14, 20, 4, {2}}, {15, 20, 4, {}}, {10, 20, 0, {2}}, {11, 21, 0, {3}}, {0, 30, 0, {1, 2, 3}},
      {10, 10, 0, {}},
  };
  for (const Row& row : rows) {
    std::vector<int64_t> starts;
    buffer.CollectMarks(read + row.from, read + row.to, row.slack,
                        [&](const TimeMark& m) { starts.push_back(m.start); });
    EXPECT_EQ(starts, row.starts) << row.from << ".." << row.to << " slack " << row.slack;
  }
}

TEST(ShiftedBuffer, ResetKeepsTheCapacity) {
  mux_mp4_CShiftedBuffer buffer;
  const auto bytes = Bytes(0x180000);
  buffer.Push(bytes.data(), 0x180000, 1, M);
  const uint32_t capacity = buffer.GetCapacity();
  buffer.Reset();
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_EQ(buffer.GetCapacity(), capacity);
  EXPECT_TRUE(AllStarts(buffer, 1000).empty());
  buffer.Push(bytes.data(), 3, 9, M);
  EXPECT_EQ(AllStarts(buffer), (std::vector<int64_t>{9}));
}

}  // namespace

// A push in parts, read partly in the caller's copy, leaves the buffer as one Push of the
// bytes still unread would: the same bytes, positions and marks, and the same growth.
TEST(ShiftedBuffer, PushInPartsKeepsPositionsAndMarks) {
  const auto first = Bytes(300, 1);
  const auto second = Bytes(0x180000, 5);
  mux_mp4_CShiftedBuffer whole;
  ASSERT_EQ(whole.Push(first.data(), 300, 10, M), 0);
  ASSERT_EQ(whole.Push(second.data(), static_cast<uint32_t>(second.size()), 20, M), 0);

  mux_mp4_CShiftedBuffer parts;
  ASSERT_EQ(parts.Push(first.data(), 300, 10, M), 0);
  ASSERT_EQ(parts.BeginPush(static_cast<uint32_t>(second.size()), 20, M), 0);
  EXPECT_EQ(parts.GetCapacity(), whole.GetCapacity());
  EXPECT_EQ(AllStarts(parts), (std::vector<int64_t>{10, 20}));
  parts.Append(second.data(), 100);
  parts.Append(second.data() + 100, 900);
  EXPECT_EQ(MarksIn(parts, 0, 1000), (std::vector<Mark>{{0, 10, M}, {300, 20, M}}));

  // All that is stored is read; the caller goes on in its own copy of the push.
  parts.ConsumeFront(1300);
  whole.ConsumeFront(1300);
  EXPECT_EQ(parts.GetSize(), 0u);
  parts.SkipUnstored(0);
  parts.SkipUnstored(4000);
  whole.ConsumeFront(4000);
  parts.Append(second.data() + 5000, static_cast<uint32_t>(second.size() - 5000));
  EXPECT_EQ(Unread(parts), Unread(whole));
  // Both count positions from the same stream start: a later mark lands at the same offset.
  const auto third = Bytes(10, 9);
  ASSERT_EQ(parts.Push(third.data(), 10, 30, M), 0);
  ASSERT_EQ(whole.Push(third.data(), 10, 30, M), 0);
  const int64_t end = static_cast<int64_t>(parts.GetSize());
  EXPECT_EQ(MarksIn(parts, 0, end), MarksIn(whole, 0, end));
  EXPECT_EQ(MarksIn(parts, 0, end).size(), 1u);

  // A mark at the position skipped to stays: it belongs to the next byte.
  mux_mp4_CShiftedBuffer empty;
  ASSERT_EQ(empty.BeginPush(50, 40, M), 0);
  empty.SkipUnstored(0);
  EXPECT_EQ(AllStarts(empty), (std::vector<int64_t>{40}));
  empty.SkipUnstored(1);
  EXPECT_TRUE(AllStarts(empty).empty());
}

// A reader that reads a push straight into the write area hands it over from there: the
// bytes stay where they were read and the buffer ends as a Push of a copy would leave it.
TEST(ShiftedBuffer, PushFromTheWriteAreaTakesTheBytesWhereTheyLie) {
  const auto first = Bytes(0x30000, 1);
  const auto second = Bytes(0x120000, 2);
  mux_mp4_CShiftedBuffer copied;
  mux_mp4_CShiftedBuffer read;
  for (mux_mp4_CShiftedBuffer* buffer : {&copied, &read}) {
    ASSERT_EQ(buffer->Push(first.data(), 0x30000, 10, M), 0);
    buffer->ConsumeFront(0x100);
  }
  ASSERT_EQ(copied.Push(second.data(), 0x120000, 20, M), 0);
  uint8_t* area = read.WriteArea(0x120000);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(read.GetWritePointer(), area);
  std::memcpy(area, second.data(), second.size());
  ASSERT_EQ(read.Push(area, 0x120000, 20, M), 0);
  EXPECT_EQ(read.GetReadPointer() + 0x30000 - 0x100, area) << "not moved after the read";
  EXPECT_EQ(read.GetCapacity(), copied.GetCapacity());
  EXPECT_EQ(Unread(read), Unread(copied));
  const int64_t end = read.GetSize();
  EXPECT_EQ(MarksIn(read, 0, end), MarksIn(copied, 0, end));
}

TEST(ShiftedBuffer, WriteAreaIsRefusedAsAPushWouldBe) {
  mux_mp4_CShiftedBuffer buffer;
  buffer.SetInputLimit(0x180000);
  const auto bytes = Bytes(0x100000);
  ASSERT_EQ(buffer.Push(bytes.data(), 0x100000, 1, M), 0);
  EXPECT_EQ(buffer.WriteArea(0x80001), nullptr) << "past the input limit";
  {
    testsupport::ScopedAllocationFailure fail(1);
    EXPECT_EQ(buffer.WriteArea(0x80000), nullptr) << "the storage cannot grow";
  }
  EXPECT_EQ(buffer.GetCapacity(), 0x100000u);
  EXPECT_EQ(Unread(buffer), bytes);
  EXPECT_EQ(AllStarts(buffer), (std::vector<int64_t>{1}));
  // An area left unused changes nothing either; the next push goes where it was.
  uint8_t* area = buffer.WriteArea(0x80000);
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(buffer.Push(bytes.data(), 0x10, 2, M), 0);
  EXPECT_EQ(buffer.GetSize(), 0x100010u);
  EXPECT_EQ(std::vector<uint8_t>(area, area + 0x10), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 0x10));
}
