// Splits fuzz input into pseudo-random pieces (seeded) or one piece, so a target can check
// that a parser's output does not depend on how its input was pushed. Most pieces are small
// (1-700 bytes); one in four is large (1-16 KiB), so that parsers that read large pushes
// where they lie meet seams between pushes of both kinds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

template <class PushFn>
void PushInPieces(const uint8_t* data, size_t size, uint32_t seed, bool split, PushFn push) {
  constexpr size_t kLargeMin = 1024;
  constexpr size_t kLargeMax = 16 * 1024;
  size_t at = 0;
  uint32_t state = seed | 1;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  while (at < size) {
    size_t piece = size;
    if (split) piece = next() % 4 == 0 ? kLargeMin + next() % (kLargeMax - kLargeMin + 1) : 1 + next() % 700;
    const size_t n = piece < size - at ? piece : size - at;
    push(data + at, n);
    at += n;
  }
}

}  // namespace fuzzsupport
