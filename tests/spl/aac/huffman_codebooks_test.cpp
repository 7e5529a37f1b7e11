// The AAC Huffman codebooks: every codeword decodes to its own index, also when codewords
// follow each other, and a cut codeword is a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "spl/aac/huffman_codebooks.h"
#include "spl/bitstream_reader.h"
#include "spl/bitstream_writer.h"

namespace {

struct NamedBook {
  std::string name;
  const SPL_AAC::HuffmanCodebook* book;
};

// Lists the scale factor book first and then spectrum books 1 to 11, the order that the sizes
// table below relies on. SpectrumCodebook can return null, so a book pointer is tested before its
// first use.
std::vector<NamedBook> AllBooks() {
  std::vector<NamedBook> books = {{"scale factors", &SPL_AAC::ScaleFactorCodebook()}};
  for (uint32_t n = 1; n <= 11; ++n) books.push_back({"spectrum " + std::to_string(n), SPL_AAC::SpectrumCodebook(n)});
  return books;
}

TEST(HuffmanCodebooksTest, SizesAndValueLayout) {
  const uint32_t sizes[] = {121, 81, 81, 81, 81, 81, 81, 64, 64, 169, 169, 289};
  const std::vector<NamedBook> books = AllBooks();
  for (size_t i = 0; i < books.size(); ++i) {
    ASSERT_NE(books[i].book, nullptr) << books[i].name;
    EXPECT_EQ(books[i].book->codewordCount, sizes[i]) << books[i].name;
    // A full binary tree with n leaves has n - 1 inner nodes, so 121 codewords need 241 nodes.
    EXPECT_EQ(books[i].book->nodeCount, 2 * sizes[i] - 1) << books[i].name;
  }
  for (uint32_t n = 1; n <= 11; ++n) {
    const SPL_AAC::HuffmanCodebook& b = *SPL_AAC::SpectrumCodebook(n);
    uint32_t combinations = 1;
    // Each codeword stands for one tuple of values, so the possible tuples have to match the
    // codewords in number: in book 11, pairs of 17 values give 17 * 17 = 289.
    for (uint32_t v = 0; v < b.valuesPerCodeword; ++v) combinations *= b.valueModulo;
    EXPECT_EQ(combinations, b.codewordCount) << n;
  }
  EXPECT_EQ(SPL_AAC::SpectrumCodebook(0), nullptr);
  EXPECT_EQ(SPL_AAC::SpectrumCodebook(12), nullptr);
}

// All codewords of a book in index order, written back to back, decode to 0, 1, 2, ...
TEST(HuffmanCodebooksTest, EveryCodewordDecodesToItsIndex) {
  for (const NamedBook& named : AllBooks()) {
    const SPL_AAC::HuffmanCodebook& book = *named.book;
    std::vector<uint8_t> buffer(4096);
    SPL::BitstreamWriter writer;
    writer.Init(buffer.data(), static_cast<uint32_t>(buffer.size()));
    uint64_t bits = 0;
    for (uint32_t i = 0; i < book.codewordCount; ++i) {
      writer.PutBits(book.codewords[i].codeword, book.codewords[i].length);
      bits += book.codewords[i].length;
    }
    ASSERT_FALSE(writer.HasError()) << named.name;
    SPL::BitstreamReader reader(false);
    // The reader gets just the bytes written, rounded up (9 bits would be 2 bytes), so it cannot
    // run on into the rest of the buffer.
    reader.Init(buffer.data(), static_cast<uint32_t>((bits + 7) / 8));
    for (uint32_t i = 0; i < book.codewordCount; ++i) {
      // A decode that takes the wrong number of bits shifts the codewords after it, so this checks
      // lengths as well as indexes.
      ASSERT_EQ(SPL_AAC::DecodeHuffman(reader, book), static_cast<int32_t>(i)) << named.name;
    }
  }
}

TEST(HuffmanCodebooksTest, CutCodewordFails) {
  // The longest scale-factor codeword (19 bits) given with 16 bits only.
  const uint8_t ones[2] = {0xFF, 0xFF};
  SPL::BitstreamReader reader(false);
  reader.Init(ones, sizeof ones);
  EXPECT_EQ(SPL_AAC::DecodeHuffman(reader, SPL_AAC::ScaleFactorCodebook()), -1);
  // The overrun flag shows that the failure came from the end of the data.
  EXPECT_TRUE(reader.IsOverrun());
}

}  // namespace
