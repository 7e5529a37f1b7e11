#include "parsers/pcm/sample_byte_order.h"

#include <cstring>

namespace {

uint16_t Reversed(uint16_t w) { return __builtin_bswap16(w); }
uint32_t Reversed(uint32_t w) { return __builtin_bswap32(w); }

// Reverses every Word-sized sample from byte i on; returns the offset after the last one.
template <class Word>
uint32_t CopySwappingWords(uint8_t* dst, const uint8_t* src, uint32_t size, uint32_t i) {
  for (; i + sizeof(Word) <= size; i += sizeof(Word)) {
    Word w;
    std::memcpy(&w, src + i, sizeof w);
    w = Reversed(w);
    std::memcpy(dst + i, &w, sizeof w);
  }
  return i;
}

// 16-bit samples four at a time: the bytes of each 16-bit lane of a 64-bit word change places.
uint32_t CopySwapping16(uint8_t* dst, const uint8_t* src, uint32_t size) {
  uint32_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    std::memcpy(&w, src + i, 8);
    w = ((w & 0x00FF00FF00FF00FFull) << 8) | ((w >> 8) & 0x00FF00FF00FF00FFull);
    std::memcpy(dst + i, &w, 8);
  }
  return CopySwappingWords<uint16_t>(dst, src, size, i);
}

uint32_t CopySwapping24(uint8_t* dst, const uint8_t* src, uint32_t size) {
  uint32_t i = 0;
  for (; i + 3 <= size; i += 3) {
    uint32_t s = 0;
    std::memcpy(&s, src + i, 3);
    s = __builtin_bswap32(s) >> 8;
    std::memcpy(dst + i, &s, 3);
  }
  return i;
}

}  // namespace

void CopyReversingSamples(uint8_t* dst, const uint8_t* src, uint32_t size, uint32_t bytesPerSample) {
  uint32_t done = 0;
  if (bytesPerSample == 2) done = CopySwapping16(dst, src, size);
  if (bytesPerSample == 3) done = CopySwapping24(dst, src, size);
  if (bytesPerSample == 4) done = CopySwappingWords<uint32_t>(dst, src, size, 0);
  std::memcpy(dst + done, src + done, size - done);
}
