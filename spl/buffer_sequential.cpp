/*
 * Holds bytes between a producer, which writes at WritePtr and then calls Commit, and a consumer,
 * which reads at ReadPtr and then calls Consume. Consumed bytes stay in place and can be taken
 * back until Compact or Grow drops them. Pointers handed out earlier are stale once the storage is
 * replaced or its data moved.
 */
#include "spl/buffer_sequential.h"

#include <cstring>
#include <new>

namespace SPL {

BufferSequential::BufferSequential(uint32_t capacity) { Allocate(capacity); }

BufferSequential::~BufferSequential() { Free(); }

bool BufferSequential::Allocate(uint32_t capacity) {
  // An equal capacity keeps the data and both cursors too.
  if (capacity == capacity_) return true;
  Free();
  if (capacity == 0) return true;
  base_ = new (std::nothrow) uint8_t[capacity];
  if (base_ == nullptr) return false;
  read_ = write_ = base_;
  capacity_ = capacity;
  return true;
}

void BufferSequential::Free() {
  delete[] base_;
  base_ = read_ = write_ = nullptr;
  capacity_ = 0;
}

int32_t BufferSequential::Consume(int32_t n) {
  if (n > 0) {
    const uint32_t step = static_cast<uint32_t>(n) < DataSize() ? static_cast<uint32_t>(n) : DataSize();
    read_ += step;
    return static_cast<int32_t>(step);
  }
  // Widened first, because negating INT32_MIN would overflow 32 bits.
  const int64_t back = -static_cast<int64_t>(n);
  const int64_t room = read_ - base_;
  const int64_t step = back < room ? back : room;
  read_ -= step;
  return static_cast<int32_t>(step);
}

int32_t BufferSequential::Commit(int32_t n) {
  if (n <= 0) return 0;
  const uint32_t step = static_cast<uint32_t>(n) < FreeSpace() ? static_cast<uint32_t>(n) : FreeSpace();
  write_ += step;
  return static_cast<int32_t>(step);
}

void BufferSequential::Compact() {
  if (read_ == base_) return;
  const uint32_t size = DataSize();
  if (size > 0) std::memmove(base_, read_, size);
  read_ = base_;
  write_ = base_ + size;
}

bool BufferSequential::Grow(uint32_t newCapacity) {
  const uint32_t size = DataSize();
  if (newCapacity < size) return false;
  if (newCapacity == 0) {
    Free();
    return true;
  }
  uint8_t* storage = new (std::nothrow) uint8_t[newCapacity];
  // The old storage is still untouched here, which is what lets a failed call change nothing.
  if (storage == nullptr) return false;
  if (size > 0) std::memcpy(storage, read_, size);
  delete[] base_;
  base_ = read_ = storage;
  write_ = storage + size;
  capacity_ = newCapacity;
  return true;
}

bool BufferSequential::EraseRange(uint8_t* p, int32_t n) {
  if (n < 0 || p == nullptr || p < read_ || p > write_ || n > write_ - p) return false;
  // With 10 unread bytes, erasing 3 at offset 2 moves the last 5 down and leaves 7.
  std::memmove(p, p + n, static_cast<size_t>(write_ - (p + n)));
  write_ -= n;
  return true;
}

}  // namespace SPL
