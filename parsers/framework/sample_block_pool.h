// Sample blocks: the bytes of one sample, from a muxer's pool of freed blocks or from the
// heap. A block goes back where it came from when its owner lets it go, wherever that is
// (a sample, a fragment being built, an output record after it was written), so that a
// stream in steady state reuses the blocks of the samples written before it.
//
// The pool is not locked: it is used under the same serialisation as the muxer that owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class SampleBlockPool;

// Gives a block back to its pool; a block of no pool goes back to the heap (delete[]).
class SampleBlockReturn {
 public:
  SampleBlockReturn() = default;
  void operator()(uint8_t* block) const;

 private:
  friend class SampleBlockPool;
  SampleBlockReturn(SampleBlockPool* pool, uint8_t sizeClass) : pool(pool), sizeClass(sizeClass) {}

  SampleBlockPool* pool = nullptr;
  uint8_t sizeClass = 0;
};

using SampleBlock = std::unique_ptr<uint8_t[], SampleBlockReturn>;

class SampleBlockPool {
 public:
  // Freed blocks kept at most, in bytes of their capacities.
  static constexpr uint64_t kDefaultKeptBytes = uint64_t{16} << 20;
  // Blocks above this size (or above the pool's bound) come from the heap and go back to it.
  static constexpr uint32_t kLargestPooledSize = uint32_t{64} << 20;

  explicit SampleBlockPool(uint64_t keptBytesLimit = kDefaultKeptBytes) : keptLimit(keptBytesLimit) {}
  ~SampleBlockPool();
  SampleBlockPool(const SampleBlockPool&) = delete;
  SampleBlockPool& operator=(const SampleBlockPool&) = delete;

  // A block of at least `size` bytes: a kept one of its size class or of the next few, else
  // a new one of its class's capacity. Null when memory runs out.
  SampleBlock Acquire(uint32_t size);
  // Frees every kept block.
  void Clear();

  uint64_t KeptBytes() const { return keptBytes; }
  size_t KeptBlocks() const;

 private:
  friend class SampleBlockReturn;
  // Sizes classes grow in quarter octaves from kSmallestCapacity on, so a block is at most a
  // quarter larger than the size it was taken for.
  static constexpr uint32_t kSmallestCapacity = 256;
  static constexpr uint32_t kClassesPerOctave = 4;
  static constexpr uint32_t kClassCount = 18 * kClassesPerOctave + 1;  // up to kLargestPooledSize
  // A request may take a kept block of up to this many classes above its own (at most twice
  // its size): larger ones would stay tied up in small samples.
  static constexpr uint32_t kClassSpan = kClassesPerOctave;
  // Kept blocks of a class not asked for in this many requests are freed: the memory of
  // sizes a stream no longer cuts goes back to the heap even when the pool is not full.
  static constexpr uint64_t kStaleRequests = 512;
  static constexpr uint8_t kUnpooled = 0xFF;

  // The unused rests of the partial huge pages that blocks may keep resident, in bytes.
  static constexpr uint64_t kHugeSlackBudget = uint64_t{2} << 20;

  static uint32_t ClassOf(uint32_t size);
  uint8_t* NewBlock(uint32_t capacity);
  void DeleteBlock(uint8_t* block, uint32_t capacity);
  static uint32_t CapacityOf(uint32_t sizeClass);
  // Keeps a freed block of the class. A full pool makes room by freeing blocks of the class
  // asked for least recently, unless that is the block's own: sizes a stream no longer cuts
  // give way to those it does.
  void Keep(uint8_t* block, uint8_t sizeClass);
  // The class with kept blocks that was asked for least recently; kClassCount when none.
  uint32_t StalestKeptClass() const;
  void FreeOneOf(uint32_t sizeClass);
  // Frees kept blocks of at least `bytes`, stalest class first. A request no kept block
  // serves does this for the block it takes from the heap, so kept and handed-out bytes
  // together grow only while nothing is kept: when a stream's sizes change (a run of large
  // pictures), the blocks of the sizes it left make room for the new ones.
  void ReleaseUnused(uint64_t bytes);
  // Looks at one class per request, in turn, and frees its blocks when they are stale.
  void SweepStaleClass();

  uint8_t* kept[kClassCount] = {};  // one list per class, linked through the blocks' first bytes
  uint64_t lastAsked[kClassCount] = {};  // when a block of the class was last handed out
  uint64_t requests = 0;
  uint32_t sweepClass = 0;
  uint64_t keptBytes = 0;
  uint64_t keptLimit;
  uint64_t hugeSlack = 0;  // of the blocks whose last huge page is rounded up, kept or handed out
};

// From the pool, or from the heap without one (an owner that keeps no pool).
SampleBlock AllocateSampleBlock(SampleBlockPool* pool, uint32_t size);
