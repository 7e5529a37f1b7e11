// Whether a key, key ID or IV field is unset (all zero).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

inline bool AllZero(const uint8_t* bytes, size_t n) {
  return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}
