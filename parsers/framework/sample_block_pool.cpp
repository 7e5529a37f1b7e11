/*
 * A request is rounded up to a size class and served from that class's list of freed blocks or a
 * slightly larger one's, else by a new block. The handle it returns carries the pool and the
 * class, and on release brings the block back to the same list. A request counter stamps each
 * class when it hands out a block, and these stamps decide which kept blocks are freed first. The
 * pool must outlive its handles, which point to it.
 */
#include "parsers/framework/sample_block_pool.h"

#include <cstring>
#include <new>

#include "parsers/framework/huge_page_block.h"

namespace {

// The link overwrites the start of the freed sample, so a kept block's old bytes are lost; memcpy
// needs no alignment of the block.
uint8_t* NextOf(const uint8_t* block) {
  uint8_t* next = nullptr;
  std::memcpy(&next, block, sizeof next);
  return next;
}

void SetNext(uint8_t* block, uint8_t* next) { std::memcpy(block, &next, sizeof next); }

}  // namespace

uint8_t* SampleBlockPool::NewBlock(uint32_t capacity) {
  if (capacity < kHugePageBlockThreshold) return new (std::nothrow) uint8_t[capacity];
  // A block's partial last huge page is taken while the unused rests of all such pages stay
  // within budget: the few long-lived blocks that interleaved output reuses fault in cheaply,
  // and the many blocks of a fragment, alive at once, do not each keep a page's rest.
  const uint32_t slack = HugePageSlack(capacity);
  // With 1.25 MiB blocks the rest is 0.75 MiB each: two are rounded up, a third would reach 2.25
  // MiB and is not.
  const bool roundUp = hugeSlack + slack <= kHugeSlackBudget;
  uint8_t* block = NewHugePageBlock(capacity, roundUp);
  if (block && roundUp) hugeSlack += slack;
  return block;
}

void SampleBlockPool::DeleteBlock(uint8_t* block, uint32_t capacity) {
  if (capacity < kHugePageBlockThreshold) {
    delete[] block;
    return;
  }
  // Read before the block is freed, as the flag lies in its header; the capacity must be the one
  // it was made with, or the budget drifts.
  if (HugePageBlockRoundedUp(block)) hugeSlack -= HugePageSlack(capacity);
  DeleteHugePageBlock(block);
}

void SampleBlockReturn::operator()(uint8_t* block) const {
  if (!block) return;
  if (pool && sizeClass != SampleBlockPool::kUnpooled) {
    pool->Keep(block, sizeClass);
  } else {
    delete[] block;
  }
}

SampleBlockPool::~SampleBlockPool() { Clear(); }

uint32_t SampleBlockPool::ClassOf(uint32_t size) {
  if (size <= kSmallestCapacity) return 0;
  // size lies in (2^high, 2^(high + 1)]; its class is the first quarter step that holds it.
  const uint32_t high = 31 - static_cast<uint32_t>(__builtin_clz(size - 1));
  const uint32_t quarter = 1u << (high - 2);
  // For 700 bytes, high is 9 and quarter 128; six quarters hold it, so steps is 2 and the class 6,
  // whose capacity is 6 * 128 = 768.
  const uint32_t steps = (size + quarter - 1) / quarter - kClassesPerOctave;
  return (high - 8) * kClassesPerOctave + steps;
}

uint32_t SampleBlockPool::CapacityOf(uint32_t sizeClass) {
  const uint32_t octave = sizeClass / kClassesPerOctave;
  const uint32_t step = sizeClass % kClassesPerOctave;
  return (kClassesPerOctave + step) << (octave + 6);
}

SampleBlock SampleBlockPool::Acquire(uint32_t size) {
  // A block the pool could never keep comes from the heap at its own size.
  if (size > kLargestPooledSize || CapacityOf(ClassOf(size)) > keptLimit) {
    return SampleBlock(new (std::nothrow) uint8_t[size], SampleBlockReturn(this, kUnpooled));
  }
  SweepStaleClass();
  const uint32_t sizeClass = ClassOf(size);
  const uint32_t last = sizeClass + kClassSpan < kClassCount ? sizeClass + kClassSpan : kClassCount - 1;
  uint32_t c = sizeClass;
  while (c <= last && !kept[c]) ++c;
  // Nothing kept is near enough, so the new block gets the request's own class, not a larger one.
  if (c > last) c = sizeClass;
  lastAsked[c] = ++requests;
  const SampleBlockReturn giveBack(this, static_cast<uint8_t>(c));
  uint8_t* block = kept[c];
  if (!block) {
    SampleBlock fresh(NewBlock(CapacityOf(c)), giveBack);
    if (fresh) ReleaseUnused(CapacityOf(c));
    return fresh;
  }
  kept[c] = NextOf(block);
  keptBytes -= CapacityOf(c);
  return SampleBlock(block, giveBack);
}

void SampleBlockPool::Keep(uint8_t* block, uint8_t sizeClass) {
  const uint32_t capacity = CapacityOf(sizeClass);
  while (keptBytes + capacity > keptLimit) {
    // The count means nothing is kept and must be tested first, as it is no valid index. Equal
    // stamps mean the block's own class is the stalest, so this block goes instead.
    const uint32_t stalest = StalestKeptClass();
    if (stalest == kClassCount || lastAsked[stalest] >= lastAsked[sizeClass]) {
      DeleteBlock(block, capacity);
      return;
    }
    FreeOneOf(stalest);
  }
  SetNext(block, kept[sizeClass]);
  kept[sizeClass] = block;
  keptBytes += capacity;
}

uint32_t SampleBlockPool::StalestKeptClass() const {
  uint32_t stalest = kClassCount;
  for (uint32_t c = 0; c < kClassCount; ++c) {
    if (kept[c] && (stalest == kClassCount || lastAsked[c] < lastAsked[stalest])) stalest = c;
  }
  return stalest;
}

void SampleBlockPool::FreeOneOf(uint32_t sizeClass) {
  uint8_t* block = kept[sizeClass];
  kept[sizeClass] = NextOf(block);
  keptBytes -= CapacityOf(sizeClass);
  DeleteBlock(block, CapacityOf(sizeClass));
}

void SampleBlockPool::ReleaseUnused(uint64_t bytes) {
  uint64_t released = 0;
  while (released < bytes) {
    const uint32_t stalest = StalestKeptClass();
    if (stalest == kClassCount) return;
    released += CapacityOf(stalest);
    FreeOneOf(stalest);
  }
}

void SampleBlockPool::SweepStaleClass() {
  // With 73 classes, each is looked at once in 73 requests, which spreads the cost of the sweep.
  sweepClass = (sweepClass + 1) % kClassCount;
  if (requests - lastAsked[sweepClass] <= kStaleRequests) return;
  while (kept[sweepClass]) FreeOneOf(sweepClass);
}

void SampleBlockPool::Clear() {
  for (uint32_t c = 0; c < kClassCount; ++c) {
    while (kept[c]) FreeOneOf(c);
  }
}

size_t SampleBlockPool::KeptBlocks() const {
  size_t count = 0;
  for (const uint8_t* head : kept) {
    for (const uint8_t* block = head; block; block = NextOf(block)) ++count;
  }
  return count;
}

SampleBlock AllocateSampleBlock(SampleBlockPool* pool, uint32_t size) {
  if (pool) return pool->Acquire(size);
  return SampleBlock(new (std::nothrow) uint8_t[size]);
}
