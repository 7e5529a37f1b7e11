// Huffman codebooks of the AAC spectrum: the scale-factor codebook and spectrum codebooks 1 to
// 11, kept as their (length, codeword) lists and as node arrays for bit-by-bit decoding.
#pragma once

#include <cstdint>

#include "spl/bitstream_reader.h"

namespace SPL_AAC {

struct HuffmanCodeword {
  uint8_t length;     // bits
  uint32_t codeword;  // in the low `length` bits, first bit most significant
};

// An entry of a node array at or above this value is a leaf for index entry - kHuffmanLeaf.
constexpr uint16_t kHuffmanLeaf = 10000;

// Node array walked from entry 0: a 1 bit moves forward by the entry's value, a 0 bit to the
// next entry. A spectrum codeword's index holds valuesPerCodeword digits in base valueModulo,
// the first value most significant; signed codebooks centre the digits on zero.
struct HuffmanCodebook {
  const uint16_t* nodes;
  uint32_t nodeCount;  // 2 x codewords - 1
  const HuffmanCodeword* codewords;
  uint32_t codewordCount;
  uint32_t valuesPerCodeword;
  uint32_t valueModulo;
  bool unsignedValues;  // a sign bit follows every non-zero value
};

const HuffmanCodebook& ScaleFactorCodebook();
// Codebooks 1 to 11; null for other numbers.
const HuffmanCodebook* SpectrumCodebook(uint32_t number);

// The index of the codeword at the reader; -1 when the data ends inside it or the bits leave
// the node array.
int32_t DecodeHuffman(SPL::BitstreamReader& r, const HuffmanCodebook& book);

}  // namespace SPL_AAC
