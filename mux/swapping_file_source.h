// Sequential reads from an open file, optionally with the two bytes of every 16-bit word
// exchanged. Pairs are counted from the read position at which swapping was switched on; a
// read that ends inside a pair reads its second byte ahead and carries the first one over to
// the next read. A final odd byte of the file has no partner and is passed as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class SwappingFileSource {
 public:
  explicit SwappingFileSource(FILE* file) : file_(file) {}

  void EnableSwap() { swap_ = true; }
  // Reads up to n bytes into dst; fewer only at the end of the file or on a read error.
  size_t Read(uint8_t* dst, size_t n);

 private:
  FILE* file_;
  bool swap_ = false;
  bool carried_ = false;
  uint8_t carried_byte_ = 0;
};

// Exchanges the two bytes of each of the `pairs` 16-bit words at p.
void SwapBytePairs(uint8_t* p, size_t pairs);
