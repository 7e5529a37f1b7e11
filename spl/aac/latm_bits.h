// Bit-level helpers of the LATM syntax.
#pragma once

#include <cstdint>

#include "spl/bitstream_reader.h"

namespace SPL_AAC {

// LatmGetValue: 2 bits giving the byte count minus one, then that many bytes.
inline uint32_t LatmGetValue(SPL::BitstreamReader& r) {
  const uint32_t bytes = r.GetBits(2) + 1;
  uint32_t value = 0;
  for (uint32_t i = 0; i < bytes; ++i) value = value << 8 | r.GetBits(8);
  return value;
}

// Skips n bits, 32 at a time; an overrun ends the walk.
inline void SkipBitsLong(SPL::BitstreamReader& r, uint32_t n) {
  while (n > 0 && !r.IsOverrun()) {
    const uint32_t step = n < 32 ? n : 32;
    r.SkipBits(step);
    n -= step;
  }
}

}  // namespace SPL_AAC
