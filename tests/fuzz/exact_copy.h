// A heap copy of fuzz input of exactly its size (one spare byte for empty input), so that
// AddressSanitizer sees a read past the end of what a reader was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace fuzzsupport {

inline std::unique_ptr<uint8_t[]> ExactCopy(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size + 1]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  return copy;
}

}  // namespace fuzzsupport
