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

}  // namespace

uint8_t* NewHugePageBlock(uint32_t capacity) {
  // The allocation holds the block's whole huge pages wherever it starts, with room before
  // the first one for the allocation's own address.
  const size_t span = RoundUpToHugePages(capacity);
  const size_t total = span + kHugePage + sizeof(uint8_t*);
  uint8_t* const allocation = new (std::nothrow) uint8_t[total];
  if (!allocation) return nullptr;
  const uintptr_t first = reinterpret_cast<uintptr_t>(allocation) + sizeof(uint8_t*);
  uint8_t* const block = allocation + (RoundUpToHugePages(first) - reinterpret_cast<uintptr_t>(allocation));
  std::memcpy(block - sizeof allocation, &allocation, sizeof allocation);
  // Only advice: without huge pages the block works with small ones.
  madvise(block, span, MADV_HUGEPAGE);
  // The sanitizer sees the block's bounds, not the allocation's.
  MP4MUX_POISON(allocation, static_cast<size_t>(block - sizeof allocation - allocation));
  MP4MUX_POISON(block + capacity, static_cast<size_t>(allocation + total - (block + capacity)));
  return block;
}

void DeleteHugePageBlock(uint8_t* block) {
  if (!block) return;
  uint8_t* allocation = nullptr;
  std::memcpy(&allocation, block - sizeof allocation, sizeof allocation);
  delete[] allocation;
}
