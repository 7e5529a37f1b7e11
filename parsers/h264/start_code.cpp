#include "parsers/h264/start_code.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MP4MUX_H264_VECTOR_PASS 1
#endif

// A block pass looks at 16-bit lanes, pairs of bytes at even distances from the block's
// first byte. A start code 00 00 01 at an even distance fills a lane with 00 00, one at an
// odd distance fills the next lane with 00 01; so a block whose lanes, with bit 0 of each
// lane's second byte cleared, are all non-zero holds no start code, and coded data passes
// that test almost everywhere (two zero bytes in a row occur only in start codes and
// escapes). Each block is read once, as whole lanes; the rare block that fails the test is
// searched again by its 01 bytes.

namespace {

// The first 00 00 01 whose 01 byte lies in [p, stop), or null; p[-2] and p[-1] must be
// readable. The 01 byte is rare in coded data, so memchr passes over most bytes.
const uint8_t* FindByOneBytes(const uint8_t* p, const uint8_t* stop) {
  while (p < stop) {
    const uint8_t* one = static_cast<const uint8_t*>(std::memchr(p, 1, static_cast<size_t>(stop - p)));
    if (!one) return nullptr;
    if (one[-1] == 0 && one[-2] == 0) return one;
    p = one + 1;
  }
  return nullptr;
}

// The block of `bytes` bytes at `at` (at[-1] and at[bytes] readable too) covers the starts
// [at - 1, at + bytes - 1): a start at an odd distance shows in the lane after it.
const uint8_t* SearchFlaggedBlock(const uint8_t* at, int bytes) {
  const uint8_t* one = FindByOneBytes(at + 1, at + bytes + 1);
  return one ? one - 2 : nullptr;
}

constexpr int kWordBlock = 64;

}  // namespace

const uint8_t* FindH264StartCodeInWordBlocks(const uint8_t** from, const uint8_t* stop) {
  // Lane masks are built from bytes, so they fit either byte order.
  constexpr uint8_t kMaskBytes[8] = {0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFE};
  uint64_t mask;
  std::memcpy(&mask, kMaskBytes, sizeof mask);
  constexpr uint64_t kLaneOnes = 0x0001000100010001;
  constexpr uint64_t kLaneHighBits = 0x8000800080008000;
  const uint8_t* at = *from + 1;
  for (; stop - at > kWordBlock; at += kWordBlock) {
    uint64_t zeroLanes = 0;
    for (int k = 0; k < kWordBlock; k += 8) {
      uint64_t word;
      std::memcpy(&word, at + k, sizeof word);
      word &= mask;
      zeroLanes |= (word - kLaneOnes) & ~word & kLaneHighBits;  // non-zero iff a lane is zero
    }
    if (zeroLanes == 0) continue;
    if (const uint8_t* start = SearchFlaggedBlock(at, kWordBlock)) return start;
  }
  *from = at - 1;
  return nullptr;
}

#ifdef MP4MUX_H264_VECTOR_PASS
namespace {

constexpr int kVectorBlock = 128;

// All ones in the lanes of the 32 bytes at p that are zero once masked.
__attribute__((target("avx2"))) inline __m256i ZeroLanes(const uint8_t* p, __m256i mask) {
  const __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm256_cmpeq_epi16(_mm256_and_si256(lanes, mask), _mm256_setzero_si256());
}

}  // namespace

__attribute__((target("avx2"))) const uint8_t* FindH264StartCodeInVectorBlocks(const uint8_t** from,
                                                                                const uint8_t* stop) {
  const __m256i mask = _mm256_set1_epi16(static_cast<int16_t>(0xFEFF));  // bytes FF FE in memory
  const uint8_t* at = *from + 1;
  for (; stop - at > kVectorBlock; at += kVectorBlock) {
    const __m256i any = _mm256_or_si256(_mm256_or_si256(ZeroLanes(at, mask), ZeroLanes(at + 32, mask)),
                                        _mm256_or_si256(ZeroLanes(at + 64, mask), ZeroLanes(at + 96, mask)));
    if (_mm256_testz_si256(any, any)) continue;
    if (const uint8_t* start = SearchFlaggedBlock(at, kVectorBlock)) return start;
  }
  *from = at - 1;
  return nullptr;
}

bool H264VectorBlocksAvailable() { return __builtin_cpu_supports("avx2"); }
#else
const uint8_t* FindH264StartCodeInVectorBlocks(const uint8_t** from, const uint8_t* stop) {
  return FindH264StartCodeInWordBlocks(from, stop);
}

bool H264VectorBlocksAvailable() { return false; }
#endif

bool FindH264StartCode(const uint8_t* window, uint64_t windowPosition, uint32_t size, uint64_t floor,
                       uint64_t* scanFrom, H264StartCode* found) {
  const uint64_t end = windowPosition + size;
  const uint64_t first = floor + 2 > *scanFrom ? floor + 2 : *scanFrom;
  if (first >= end) {
    *scanFrom = first;
    return false;
  }
  // Pointers from here on: `first` is at or after windowPosition + 2, so p[-2] is in the window.
  const uint8_t* p = window + (first - windowPosition);
  const uint8_t* const stop = window + size;
  auto report = [&](const uint8_t* one) {
    const uint64_t position = windowPosition + static_cast<uint64_t>(one - window);
    const bool fourBytes = position >= floor + 3 && one[-3] == 0;
    found->length = fourBytes ? 4 : 3;
    found->position = position + 1 - found->length;
    *scanFrom = position + 1;
    return true;
  };
  // The bulk of the window in blocks; the last bytes, too few for a block, by their 01 bytes.
  const uint8_t* unchecked = p - 2;
  const uint8_t* start = H264VectorBlocksAvailable() ? FindH264StartCodeInVectorBlocks(&unchecked, stop)
                                                        : FindH264StartCodeInWordBlocks(&unchecked, stop);
  if (start) return report(start + 2);
  if (const uint8_t* one = FindByOneBytes(unchecked + 2, stop)) return report(one);
  *scanFrom = end;
  return false;
}
