// Splits fuzz input into pseudo-random pieces (1-700 bytes, seeded) or one piece, so a target
// can check that a parser's output does not depend on how its input was pushed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

template <class PushFn>
void PushInPieces(const uint8_t* data, size_t size, uint32_t seed, bool split, PushFn push) {
  size_t at = 0;
  uint32_t state = seed | 1;
  while (at < size) {
    state = state * 1103515245u + 12345u;
    const size_t piece = split ? 1 + (state >> 16) % 700 : size;
    const size_t n = piece < size - at ? piece : size - at;
    push(data + at, n);
    at += n;
  }
}

}  // namespace fuzzsupport
