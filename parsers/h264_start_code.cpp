#include "parsers/h264_start_code.h"

#include <cstring>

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
  for (;;) {
    // The 01 byte is rare in coded data, so memchr skips most of the window.
    const uint8_t* one = static_cast<const uint8_t*>(std::memchr(p, 1, static_cast<size_t>(stop - p)));
    if (!one) break;
    if (one[-1] == 0 && one[-2] == 0) {
      const uint64_t position = windowPosition + static_cast<uint64_t>(one - window);
      const bool fourBytes = position >= floor + 3 && one[-3] == 0;
      found->length = fourBytes ? 4 : 3;
      found->position = position + 1 - found->length;
      *scanFrom = position + 1;
      return true;
    }
    p = one + 1;
    if (p == stop) break;
  }
  *scanFrom = end;
  return false;
}
