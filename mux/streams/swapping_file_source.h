// Sequential reads from an open file, optionally with the two bytes of every 16-bit word
// exchanged. A read that ends inside a pair reads its second byte ahead and carries the first
// one over to the next read. A final odd byte of the file has no partner and is passed as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class SwappingFileSource {
 public:
  explicit SwappingFileSource(FILE* file) : file_(file) {}

  // Switches swapping on. The caller's `unread` bytes were read from the file but not yet
  // delivered; they are swapped in place, so pairs count from the first of them.
  void EnableSwap(uint8_t* unread, size_t n);
  // Reads up to n bytes into dst; fewer only at the end of the file or on a read error.
  size_t Read(uint8_t* dst, size_t n);

 private:
  // `last` is the first byte of a pair whose second byte is still in the file: that byte takes
  // its place and `last`'s byte waits for the next read.
  void PairWithNextByte(uint8_t* last);

  FILE* file_;
  bool swap_ = false;
  bool carried_ = false;
  uint8_t carried_byte_ = 0;
};

// Exchanges the two bytes of each of the `pairs` 16-bit words at p.
void SwapBytePairs(uint8_t* p, size_t pairs);
