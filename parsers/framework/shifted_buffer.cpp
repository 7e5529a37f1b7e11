#include "parsers/framework/shifted_buffer.h"

#include <algorithm>
#include <cstring>

#include "parsers/framework/media_time.h"

mux_mp4_CShiftedBuffer::mux_mp4_CShiftedBuffer() : data(kInitialCapacity) {}

int64_t mux_mp4_CShiftedBuffer::PositionOf(const uint8_t* p) const {
  const intptr_t offset = reinterpret_cast<intptr_t>(p) - reinterpret_cast<intptr_t>(data.ReadPtr());
  return static_cast<int64_t>(consumedBytes) + offset;
}

int32_t mux_mp4_CShiftedBuffer::MakeRoom(uint32_t size) {
  const uint64_t needed = uint64_t{data.DataSize()} + size;
  if (needed > inputLimit) return -29;
  // A backlog that is small next to the bytes read before it is moved while that is cheap,
  // so that a large one later rarely meets the storage's end and has to be moved.
  const uint64_t front = data.Capacity() - data.FreeSpace() - data.DataSize();
  if (front >= kCheapMoveRatio * data.DataSize()) data.Compact();
  if (data.FreeSpace() >= size) return 0;
  const uint64_t capacity = data.Capacity();
  // Geometric growth keeps the backlog copies linear in the bytes pushed.
  const uint64_t grown = std::min(std::max(capacity + 2 * uint64_t{size}, 2 * capacity), inputLimit);
  // Moving the unread bytes to the front pays only while it frees more than it moves; a
  // backlog of more than half the storage (one large unit arriving in small pushes) would
  // otherwise be moved again and again.
  if (2 * needed <= capacity || grown <= capacity) {
    data.Compact();
    return 0;
  }
  return data.Grow(static_cast<uint32_t>(grown)) ? 0 : -29;
}

int32_t mux_mp4_CShiftedBuffer::Push(const uint8_t* bytes, uint32_t size, int64_t start, int64_t stop) {
  if (!bytes && size > 0) return -28;
  if (size > 0 && bytes == data.WritePtr() && size <= data.FreeSpace()) {
    if (uint64_t{data.DataSize()} + size > inputLimit) return -29;
    const int32_t status = AddMark(start, stop);
    if (status < 0) return status;
    data.Commit(static_cast<int32_t>(size));
    return 0;
  }
  const int32_t status = BeginPush(size, start, stop);
  if (status < 0) return status;
  Append(bytes, size);
  return 0;
}

uint8_t* mux_mp4_CShiftedBuffer::WriteArea(uint32_t size) { return MakeRoom(size) < 0 ? nullptr : data.WritePtr(); }

int32_t mux_mp4_CShiftedBuffer::BeginPush(uint32_t size, int64_t start, int64_t stop) {
  const int32_t status = MakeRoom(size);
  if (status < 0) return status;
  return AddMark(start, stop);
}

int32_t mux_mp4_CShiftedBuffer::AddMark(int64_t start, int64_t stop) {
  try {
    marks.push_back(TimeMark{consumedBytes + data.DataSize(), start, stop});
  } catch (...) {
    return -29;
  }
  return 0;
}

void mux_mp4_CShiftedBuffer::Append(const uint8_t* bytes, uint32_t size) {
  const uint32_t n = std::min(size, data.FreeSpace());
  if (n == 0) return;
  std::memcpy(data.WritePtr(), bytes, n);
  data.Commit(static_cast<int32_t>(n));
}

void mux_mp4_CShiftedBuffer::SkipUnstored(uint64_t n) {
  consumedBytes += n;
  while (!marks.empty() && marks.front().position < consumedBytes) marks.pop_front();
}

void mux_mp4_CShiftedBuffer::ConsumeFront(uint32_t n) {
  const uint32_t taken = std::min(n, data.DataSize());
  data.Consume(static_cast<int32_t>(taken));
  consumedBytes += taken;
  const uint32_t left = data.DataSize();
  if (left == 0) {
    marks.clear();
    return;
  }
  while (!marks.empty() && marks.front().position < consumedBytes) marks.pop_front();
  while (!marks.empty() && marks.back().position >= consumedBytes + left) marks.pop_back();
}

bool mux_mp4_CShiftedBuffer::EraseRange(uint8_t* at, int32_t n) {
  if (n < 0) return false;
  const int64_t position = PositionOf(at);
  if (!data.EraseRange(at, n)) return false;
  const uint64_t from = static_cast<uint64_t>(position);
  const uint64_t end = from + static_cast<uint64_t>(n);
  int64_t carriedStart = kMissingTime;
  int64_t carriedStop = kMissingTime;
  auto hand = [](int64_t& carried, int64_t& value) {
    if (IsKnownTime(carried) && !IsKnownTime(value)) {
      value = carried;
      carried = kMissingTime;
    }
  };
  for (TimeMark& mark : marks) {
    if (mark.position < from) continue;
    if (mark.position < end) {
      RaiseToKnown(carriedStart, mark.start);
      RaiseToKnown(carriedStop, mark.stop);
      mark.position = from;  // its bytes are gone; it now marks the place they were
      continue;
    }
    hand(carriedStart, mark.start);
    hand(carriedStop, mark.stop);
    mark.position -= static_cast<uint64_t>(n);
  }
  return true;
}

void mux_mp4_CShiftedBuffer::Reset() {
  marks.clear();
  data.Clear();
  consumedBytes = 0;
}

void mux_mp4_CShiftedBuffer::SetInputLimit(uint64_t bytes) { inputLimit = std::min(bytes, kMaxInputLimit); }
