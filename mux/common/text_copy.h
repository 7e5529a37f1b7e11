// A heap copy of a NUL-terminated text that the copy's owner keeps after the caller's text is
// gone.
#pragma once

#include <cstring>
#include <memory>
#include <new>

namespace mp4mux {

// Null when memory runs out.
inline std::unique_ptr<char[]> CopyText(const char* text) {
  const size_t size = std::strlen(text) + 1;
  std::unique_ptr<char[]> copy(new (std::nothrow) char[size]);
  if (copy) std::memcpy(copy.get(), text, size);
  return copy;
}

}  // namespace mp4mux
