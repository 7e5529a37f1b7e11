#include "parsers/h264_start_code.h"

#include <cstring>

bool FindH264StartCode(const uint8_t* window, uint64_t windowPosition, uint32_t size, uint64_t floor,
                       uint64_t* scanFrom, H264StartCode* found) {
  const uint64_t end = windowPosition + size;
  const uint64_t first = floor + 2 > *scanFrom ? floor + 2 : *scanFrom;
  uint64_t at = first;
  while (at < end) {
    // The 01 byte is rare in coded data, so memchr skips most of the window.
    const uint8_t* base = window + (at - windowPosition);
    const void* hit = std::memchr(base, 1, static_cast<size_t>(end - at));
    if (!hit) break;
    const uint64_t one = windowPosition + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - window);
    const uint8_t* p = window + (one - windowPosition);
    if (p[-1] == 0 && p[-2] == 0) {
      const bool fourBytes = one >= floor + 3 && p[-3] == 0;
      found->length = fourBytes ? 4 : 3;
      found->position = one + 1 - found->length;
      *scanFrom = one + 1;
      return true;
    }
    at = one + 1;
  }
  *scanFrom = end > first ? end : first;
  return false;
}
