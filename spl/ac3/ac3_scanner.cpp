#include "spl/ac3/ac3_scanner.h"

#include "spl/sync_search.h"

namespace SPL_AC3 {

namespace {

// Lanes of the 16 positions from p that hold 0B 77 or 77 0B; bytes p to p + 16 are read.
uint32_t SyncLanes(const uint8_t* p) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i k0B = _mm_set1_epi8(0x0B);
  const __m128i k77 = _mm_set1_epi8(0x77);
  const __m128i big = _mm_and_si128(_mm_cmpeq_epi8(first, k0B), _mm_cmpeq_epi8(second, k77));
  const __m128i swapped = _mm_and_si128(_mm_cmpeq_epi8(first, k77), _mm_cmpeq_epi8(second, k0B));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(big, swapped)));
}

}  // namespace

// Both byte orders in one pass; the sync length leaves the byte after the last position
// readable.
const uint8_t* AC3Parser::Search(const uint8_t* from, const uint8_t* last) const {
  return SPL::SearchByLanes(from, last, SyncLanes, IsAc3Sync);
}

}  // namespace SPL_AC3
