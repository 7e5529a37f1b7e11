// Vectorised sync search shared by the scanners. A sync word is found through two of its
// bytes ((byte & mask) == value at fixed offsets inside the word); 64 positions are tested
// per step and only positions where both bytes match get the full test.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace SPL {

struct SyncKey {
  uint8_t mask;
  uint8_t value;
  uint32_t offset;  // of the byte inside the sync word
};

// First p in [from, last] whose two key bytes match and for which isSync(p) holds, or null.
// The bytes up to last + the larger key offset must be readable.
template <class FullTest>
const uint8_t* SearchSync(const uint8_t* from, const uint8_t* last, SyncKey first, SyncKey second,
                          FullTest isSync) {
  if (from > last) return nullptr;
  const __m128i mask1 = _mm_set1_epi8(static_cast<char>(first.mask));
  const __m128i value1 = _mm_set1_epi8(static_cast<char>(first.value));
  const __m128i mask2 = _mm_set1_epi8(static_cast<char>(second.mask));
  const __m128i value2 = _mm_set1_epi8(static_cast<char>(second.value));
  auto test = [](const uint8_t* at, __m128i mask, __m128i value) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_cmpeq_epi8(_mm_and_si128(bytes, mask), value);
  };
  // Lanes of the 16 positions from p whose key bytes both match.
  auto matches = [&](const uint8_t* p) {
    return _mm_and_si128(test(p + first.offset, mask1, value1), test(p + second.offset, mask2, value2));
  };
  auto testLanes = [&](const uint8_t* p, uint32_t lanes) -> const uint8_t* {
    for (; lanes != 0; lanes &= lanes - 1) {
      const uint8_t* candidate = p + __builtin_ctz(lanes);
      if (isSync(candidate)) return candidate;
    }
    return nullptr;
  };
  const uint8_t* p = from;
  while (last - p >= 63) {
    // Only the first key byte decides whether a block of 64 positions needs a closer look.
    const uint8_t* k = p + first.offset;
    const __m128i any = _mm_or_si128(_mm_or_si128(test(k, mask1, value1), test(k + 16, mask1, value1)),
                                     _mm_or_si128(test(k + 32, mask1, value1), test(k + 48, mask1, value1)));
    if (_mm_movemask_epi8(any) != 0) {
      for (int i = 0; i < 4; ++i) {
        const uint8_t* found = testLanes(p + 16 * i, static_cast<uint32_t>(_mm_movemask_epi8(matches(p + 16 * i))));
        if (found != nullptr) return found;
      }
    }
    p += 64;
  }
  while (last - p >= 15) {
    const uint8_t* found = testLanes(p, static_cast<uint32_t>(_mm_movemask_epi8(matches(p))));
    if (found != nullptr) return found;
    p += 16;
  }
  if (p > last) return nullptr;
  // Fewer than 16 positions left: one overlapping block ending at last when the window
  // allows it, else position by position over at most 15 of them.
  if (last - from >= 15) {
    const uint8_t* block = last - 15;
    const uint32_t skip = static_cast<uint32_t>(p - block);
    return testLanes(block, static_cast<uint32_t>(_mm_movemask_epi8(matches(block))) >> skip << skip);
  }
  for (; p <= last; ++p) {
    if (isSync(p)) return p;
  }
  return nullptr;
}

// The same search with one key byte.
template <class FullTest>
const uint8_t* SearchSync(const uint8_t* from, const uint8_t* last, SyncKey key, FullTest isSync) {
  return SearchSync(from, last, key, SyncKey{0x00, 0x00, key.offset}, isSync);
}

// First p in [from, last] whose lane lanes16(block) sets (bit i: position block + i, for the
// 16 positions of a block) and that passes isSync, 32 positions per step; the bytes up to
// last + 16 read by lanes16 of the last full step must be readable. For sync words that two
// whole byte tests find without further checks.
template <class Lanes, class FullTest>
const uint8_t* SearchByLanes(const uint8_t* from, const uint8_t* last, Lanes lanes16, FullTest isSync) {
  const uint8_t* p = from;
  while (last - p >= 31) {
    uint32_t lanes = lanes16(p) | lanes16(p + 16) << 16;
    for (; lanes != 0; lanes &= lanes - 1) {
      const uint8_t* candidate = p + __builtin_ctz(lanes);
      if (isSync(candidate)) return candidate;
    }
    p += 32;
  }
  for (; p <= last; ++p) {
    if (isSync(p)) return p;
  }
  return nullptr;
}

}  // namespace SPL
