#include "parsers/h264/start_code.h"

#include <emmintrin.h>

#include <cstring>

namespace {

constexpr int kBlock = 64;
// Bytes read for a block: its 64 candidate starts and the two bytes after the last one.
constexpr int kBlockReach = kBlock + 2;

__m128i Load(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// The first 00 00 01 beginning at or after *from in whole blocks, or null; *from then moves
// to the first start not checked. Coded data holds two zero bytes in a row only in start
// codes and escapes, so most blocks are passed over by one test: a byte OR-ed with the next
// one is zero only where both are.
const uint8_t* FindStartCodeInBlocks(const uint8_t** from, const uint8_t* stop) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1);
  const uint8_t* at = *from;
  for (; stop - at >= kBlockReach; at += kBlock) {
    __m128i pairs[4];
    for (int k = 0; k < 4; ++k) pairs[k] = _mm_or_si128(Load(at + 16 * k), Load(at + 16 * k + 1));
    const __m128i least = _mm_min_epu8(_mm_min_epu8(pairs[0], pairs[1]), _mm_min_epu8(pairs[2], pairs[3]));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)) == 0) continue;
    for (int k = 0; k < 4; ++k) {
      const __m128i starts = _mm_and_si128(_mm_cmpeq_epi8(pairs[k], zero), _mm_cmpeq_epi8(Load(at + 16 * k + 2), one));
      const int mask = _mm_movemask_epi8(starts);
      if (mask != 0) {
        *from = at;
        return at + 16 * k + __builtin_ctz(static_cast<unsigned>(mask));
      }
    }
  }
  *from = at;
  return nullptr;
}

}  // namespace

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
  // The bulk of the window in blocks; the last bytes, too few for a block, by memchr.
  const uint8_t* unchecked = p - 2;
  if (const uint8_t* start = FindStartCodeInBlocks(&unchecked, stop)) return report(start + 2);
  p = unchecked + 2;
  if (p >= stop) {
    *scanFrom = end;
    return false;
  }
  for (;;) {
    // The 01 byte is rare in coded data, so memchr skips most of what is left.
    const uint8_t* one = static_cast<const uint8_t*>(std::memchr(p, 1, static_cast<size_t>(stop - p)));
    if (!one) break;
    if (one[-1] == 0 && one[-2] == 0) return report(one);
    p = one + 1;
    if (p == stop) break;
  }
  *scanFrom = end;
  return false;
}
