// Linear byte buffer with a read and a write cursor: base <= read <= write <= base + capacity;
// the unread data is [read, write).
#pragma once

#include <cstdint>

namespace SPL {

class BufferSequential {
 public:
  explicit BufferSequential(uint32_t capacity);
  ~BufferSequential();
  BufferSequential(const BufferSequential&) = delete;
  BufferSequential& operator=(const BufferSequential&) = delete;

  // Replaces the storage by an empty one of `capacity` bytes (same capacity: no change).
  // Allocation failure leaves the buffer without storage and returns false.
  bool Allocate(uint32_t capacity);
  void Free();

  uint32_t Capacity() const { return capacity_; }
  uint8_t* ReadPtr() const { return read_; }
  uint8_t* WritePtr() const { return write_; }
  uint32_t DataSize() const { return static_cast<uint32_t>(write_ - read_); }
  // Room after the write cursor.
  uint32_t FreeSpace() const { return capacity_ - static_cast<uint32_t>(write_ - base_); }

  // n > 0 consumes up to n unread bytes; n <= 0 moves the read cursor back by up to -n bytes
  // (never below the storage). Returns the distance moved.
  int32_t Consume(int32_t n);
  // Marks up to n bytes written at WritePtr() as data; returns the count (0 for n <= 0).
  int32_t Commit(int32_t n);
  // Moves the unread bytes to the start of the storage.
  void Compact();
  void Clear() { read_ = write_ = base_; }
  // New storage of newCapacity bytes holding the unread data. Fails, changing nothing, when
  // the data does not fit or the allocation fails.
  bool Grow(uint32_t newCapacity);
  // Removes [p, p + n) from the unread data.
  bool EraseRange(uint8_t* p, int32_t n);

 private:
  uint8_t* base_ = nullptr;
  uint8_t* read_ = nullptr;
  uint8_t* write_ = nullptr;
  uint32_t capacity_ = 0;
};

}  // namespace SPL
