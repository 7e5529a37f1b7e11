#include "parsers/framework/huge_page_block.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define MP4MUX_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#else
#define MP4MUX_POISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUpToHugePages(size_t size) { return (size + kHugePage - 1) / kHugePage * kHugePage; }

// Stored right before the block.
struct BlockHeader {
  uint8_t* allocation;
  bool roundedUp;
};

BlockHeader HeaderOf(const uint8_t* block) {
  BlockHeader header;
  std::memcpy(&header, block - sizeof header, sizeof header);
  return header;
}

}  // namespace

uint32_t HugePageSlack(uint32_t capacity) { return static_cast<uint32_t>(RoundUpToHugePages(capacity) - capacity); }

uint8_t* NewHugePageBlock(uint32_t capacity, bool roundUp) {
  // The allocation holds the block's whole huge pages wherever it starts, with room before
  // the first one for the header.
  const size_t span = RoundUpToHugePages(capacity);
  const size_t total = span + kHugePage + sizeof(BlockHeader);
  uint8_t* const allocation = new (std::nothrow) uint8_t[total];
  if (!allocation) return nullptr;
  const uintptr_t first = reinterpret_cast<uintptr_t>(allocation) + sizeof(BlockHeader);
  uint8_t* const block = allocation + (RoundUpToHugePages(first) - reinterpret_cast<uintptr_t>(allocation));
  const BlockHeader header{allocation, roundUp};
  std::memcpy(block - sizeof header, &header, sizeof header);
  // Only advice: without huge pages the block works with small ones.
  const size_t advised = roundUp ? span : size_t{capacity} / kHugePage * kHugePage;
  if (advised > 0) madvise(block, advised, MADV_HUGEPAGE);
  // The sanitizer sees the block's bounds, not the allocation's.
  MP4MUX_POISON(allocation, static_cast<size_t>(block - sizeof header - allocation));
  MP4MUX_POISON(block + capacity, static_cast<size_t>(allocation + total - (block + capacity)));
  return block;
}

bool HugePageBlockRoundedUp(const uint8_t* block) { return HeaderOf(block).roundedUp; }

void DeleteHugePageBlock(uint8_t* block) {
  if (!block) return;
  delete[] HeaderOf(block).allocation;
}
