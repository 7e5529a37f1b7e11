#include "mux/streams/swapping_file_source.h"

#include <cstring>

void SwapBytePairs(uint8_t* p, size_t pairs) {
  size_t i = 0;
  // Eight bytes at a time: exchange the bytes inside each 16-bit lane.
  for (; i + 4 <= pairs; i += 4) {
    uint64_t w;
    std::memcpy(&w, p + 2 * i, 8);
    w = ((w & 0x00FF00FF00FF00FFull) << 8) | ((w >> 8) & 0x00FF00FF00FF00FFull);
    std::memcpy(p + 2 * i, &w, 8);
  }
  for (; i < pairs; ++i) {
    uint8_t t = p[2 * i];
    p[2 * i] = p[2 * i + 1];
    p[2 * i + 1] = t;
  }
}

void SwappingFileSource::EnableSwap(uint8_t* unread, size_t n) {
  if (swap_) return;
  swap_ = true;
  SwapBytePairs(unread, n / 2);
  if (n % 2 == 1) PairWithNextByte(unread + n - 1);
}

void SwappingFileSource::PairWithNextByte(uint8_t* last) {
  int partner = std::fgetc(file_);
  if (partner == EOF) return;
  carried_byte_ = *last;
  carried_ = true;
  *last = static_cast<uint8_t>(partner);
}

size_t SwappingFileSource::Read(uint8_t* dst, size_t n) {
  if (!swap_) return std::fread(dst, 1, n, file_);
  size_t got = 0;
  if (carried_ && n > 0) {
    dst[0] = carried_byte_;
    carried_ = false;
    got = 1;
  }
  // Without a carried byte the file stands at the start of a pair.
  size_t read = std::fread(dst + got, 1, n - got, file_);
  SwapBytePairs(dst + got, read / 2);
  got += read;
  if (read % 2 == 1) PairWithNextByte(dst + got - 1);
  return got;
}
