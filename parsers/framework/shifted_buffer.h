// The byte queue of a stream parser: the pushed bytes not yet cut into samples, with one
// time mark per push. A mark belongs to the first byte of its push; parsers ask which marks
// fall inside a unit's bytes and take the unit's times from them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>

#include "spl/buffer_sequential.h"

struct TimeMark {
  uint64_t position;  // stream position of the first byte of its push
  int64_t start;      // 100 ns, or kMissingTime
  int64_t stop;
};

class mux_mp4_CShiftedBuffer {
 public:
  static constexpr uint32_t kInitialCapacity = 0x100000;
  // Most bytes one parser may hold unread; a stream that never completes a unit within it
  // gets -29 instead of growing without bound. Kept below 2^31 so that sizes fit the storage.
  static constexpr uint64_t kDefaultInputLimit = uint64_t{256} << 20;
  static constexpr uint64_t kMaxInputLimit = 0x7FFFFFFF;

  mux_mp4_CShiftedBuffer();
  virtual ~mux_mp4_CShiftedBuffer() = default;
  mux_mp4_CShiftedBuffer(const mux_mp4_CShiftedBuffer&) = delete;
  mux_mp4_CShiftedBuffer& operator=(const mux_mp4_CShiftedBuffer&) = delete;

  // Appends bytes with one mark (also for size 0). -28 for null data with a size; -29 when
  // the bytes would pass the input limit or the storage cannot grow, with nothing changed.
  // Bytes that lie in the write area already are taken where they are, without a copy.
  int32_t Push(const uint8_t* bytes, uint32_t size, int64_t start, int64_t stop);
  // Room for `size` bytes at the write cursor, for a reader that reads its next push straight
  // into the storage and then pushes them from there. Null when the room cannot be made (as
  // Push would give -29). The room stays where it is until the next push or reset.
  uint8_t* WriteArea(uint32_t size);
  // Push in parts, for a parser that reads a push where it lies and keeps only what it has
  // not cut yet: BeginPush makes room for all `size` bytes and sets the push's mark (-29 as
  // Push, with nothing changed); Append then copies up to that many bytes of it, in any parts.
  int32_t BeginPush(uint32_t size, int64_t start, int64_t stop);
  void Append(const uint8_t* bytes, uint32_t size);
  // Moves the read position of an empty buffer over n bytes the caller used from its own
  // copy, dropping the marks before the new position (the one at it stays).
  void SkipUnstored(uint64_t n);
  const uint8_t* GetWritePointer() const { return data.WritePtr(); }
  uint8_t* GetReadPointer() { return data.ReadPtr(); }
  const uint8_t* GetReadPointer() const { return data.ReadPtr(); }
  uint32_t GetSize() const { return data.DataSize(); }
  uint32_t GetCapacity() const { return data.Capacity(); }
  // Drops n bytes (at most the unread size) from the front and the marks outside the rest.
  void ConsumeFront(uint32_t n);
  // Removes n bytes at `at` inside the unread data. The known times of the marks inside the
  // removed bytes pass to the next later marks that lack them; the marks inside stay at `at`.
  // False, with nothing changed, when the range is not inside the unread data.
  bool EraseRange(uint8_t* at, int32_t n);
  // Calls visit(const TimeMark&), in push order, for every mark at or after from - slack and
  // before to.
  template <typename Visit>
  void CollectMarks(const uint8_t* from, const uint8_t* to, int32_t slack, Visit&& visit) const {
    CollectMarksBetween(PositionOf(from) - slack, PositionOf(to), visit);
  }
  // The same for the stream positions [first, end).
  template <typename Visit>
  void CollectMarksBetween(int64_t first, int64_t end, Visit&& visit) const;
  void Compact() { data.Compact(); }
  // Removes all marks and bytes; the storage keeps its capacity.
  void Reset();

  void SetInputLimit(uint64_t bytes);
  uint64_t GetInputLimit() const { return inputLimit; }

 private:
  // Unread bytes are moved to the front before a push whenever the bytes read before them
  // are at least this many times as many: such moves cost at most 1/16 of the bytes pushed.
  static constexpr uint64_t kCheapMoveRatio = 16;

  // Stream position of a byte pointer relative to the read cursor (may lie before it).
  int64_t PositionOf(const uint8_t* p) const;
  int32_t MakeRoom(uint32_t size);
  int32_t AddMark(int64_t start, int64_t stop);

  std::deque<TimeMark> marks;  // ordered by position
  SPL::BufferSequential data;
  uint64_t consumedBytes = 0;  // stream position of the read cursor
  uint64_t inputLimit = kDefaultInputLimit;
};

template <typename Visit>
void mux_mp4_CShiftedBuffer::CollectMarksBetween(int64_t first, int64_t end, Visit&& visit) const {
  auto it = marks.begin();
  if (first > 0) {
    // Marks are ordered by position, so the first candidate is found by bisection.
    it = std::lower_bound(marks.begin(), marks.end(), static_cast<uint64_t>(first),
                          [](const TimeMark& m, uint64_t pos) { return m.position < pos; });
  }
  for (; it != marks.end() && static_cast<int64_t>(it->position) < end; ++it) visit(*it);
}
