/*
 * Checks the bit reader from hand-made cases up to random ones. Each test attaches a reader to a
 * byte buffer with Init and then compares the values read, the bits left and the overrun and error
 * flags. Emulation-prevention removal is chosen in the constructor, so the same bytes can be read
 * with and without it. The last test runs the reader in step with a simple reference cursor, which
 * covers mixes of operations the fixed cases miss.
 */
#include "spl/bitstream_reader.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <random>
#include <vector>

#include "reference_models.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes a reader yields, read 8 bits at a time until BitsLeft reaches 0.
Bytes ReadAllBytes(const Bytes& in, bool removal) {
  // The reader keeps a pointer and a size, so the input vector must live until the loop is done.
  SPL::BitstreamReader r(removal);
  r.Init(in.data(), static_cast<uint32_t>(in.size()));
  Bytes out;
  while (r.BitsLeft() >= 8) out.push_back(static_cast<uint8_t>(r.GetBits(8)));
  return out;
}

TEST(BitstreamReaderTest, EmulationPreventionRemoval) {
  struct Case {
    Bytes in;
    Bytes rbsp;  // without the zero fill of dropped bytes
  };
  // A 3 is dropped after two zeros whatever follows it, even at the very end. The dropped byte
  // also ends the run of zeros: in 1 0 0 3 0 3 the second 3 has a single zero before it and stays.
  const Case cases[] = {
      {{0, 0, 3, 0, 0x11, 0x22, 0x33, 0x44, 0x55}, {0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55}},
      {{1, 0, 0, 3, 0, 3, 0x11}, {1, 0, 0, 0, 3, 0x11}},
      {{1, 3, 3, 0, 0, 3, 0, 0, 3, 1}, {1, 3, 3, 0, 0, 0, 0, 1}},
      {{0, 0, 3, 1}, {0, 0, 1}},
      {{0, 0, 3, 0, 0, 3, 1, 2}, {0, 0, 0, 0, 1, 2}},
      {{0, 0, 3}, {0, 0}},
      {{0, 0, 0, 3, 0}, {0, 0, 0, 0}},
      {{0, 0, 3, 3}, {0, 0, 3}},
      // 00 00 03 at each offset of the first and the last words.
      {{0, 0, 3, 9, 9, 9, 9, 9, 9, 9, 9}, {0, 0, 9, 9, 9, 9, 9, 9, 9, 9}},
      {{9, 0, 0, 3, 9, 9, 9, 9, 9, 9, 9}, {9, 0, 0, 9, 9, 9, 9, 9, 9, 9}},
      {{9, 9, 0, 0, 3, 9, 9, 9, 9, 9, 9}, {9, 9, 0, 0, 9, 9, 9, 9, 9, 9}},
      {{9, 9, 9, 0, 0, 3, 9, 9, 9, 9, 9}, {9, 9, 9, 0, 0, 9, 9, 9, 9, 9}},
      {{9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 3, 9}, {9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 9}},
      {{9, 9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 3}, {9, 9, 9, 9, 9, 9, 9, 9, 9, 0, 0}},
  };
  for (const Case& c : cases) {
    Bytes expected = c.rbsp;
    // BitsLeft counts the input bytes, dropped ones included, so the output is as long as the
    // input and zeros fill the end. 0 0 3 1 reads as 0 0 1 0.
    expected.resize(c.in.size(), 0);
    EXPECT_EQ(ReadAllBytes(c.in, true), expected);
    EXPECT_EQ(ReadAllBytes(c.in, false), c.in);
  }
}

// num_units_in_tick 3 and time_scale 50 with emulation-prevention bytes inside.
TEST(BitstreamReaderTest, EscapedThirtyTwoBitFields) {
  // Without the two dropped bytes this is FF, 00 00 00 03, 00 00 00 32, FF. Each 32-bit read spans
  // a dropped byte, and the ten bytes read leave two bytes of fill, so there is no overrun.
  const Bytes in = {0xFF, 0, 0, 3, 0, 3, 0, 0, 3, 0, 0x32, 0xFF};
  SPL::BitstreamReader r(true);
  r.Init(in.data(), static_cast<uint32_t>(in.size()));
  EXPECT_EQ(r.GetBits(8), 0xFFu);
  EXPECT_EQ(r.GetBits(32), 3u);
  EXPECT_EQ(r.GetBits(32), 50u);
  EXPECT_EQ(r.GetBits(8), 0xFFu);
  EXPECT_FALSE(r.IsOverrun());
}

TEST(BitstreamReaderTest, ExpGolomb) {
  struct Case {
    Bytes in;
    uint32_t ue;
    bool error;
  };
  // 31 leading zeros are the longest legal prefix: 2^31 - 1 plus 31 one bits gives 0xFFFFFFFE.
  // That leaves 0xFFFFFFFF free as the value returned with the error.
  const Case cases[] = {
      {{0x80}, 0, false},                                   // 1
      {{0x40}, 1, false},                                   // 010
      {{0x60}, 2, false},                                   // 011
      {{0x20}, 3, false},                                   // 00100
      {{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFE, false},  // 31 zeros, 1, 31 ones
      {{0, 0, 0, 0, 0x80, 0, 0, 0, 0}, 0xFFFFFFFF, true},     // 32 zeros
      {{0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0}, 0xFFFFFFFF, true},  // 40 zeros
  };
  for (const Case& c : cases) {
    SPL::BitstreamReader r(false);
    r.Init(c.in.data(), static_cast<uint32_t>(c.in.size()));
    EXPECT_EQ(r.ReadUE(), c.ue);
    EXPECT_EQ(r.HasError(), c.error);
    EXPECT_EQ(r.Failed(), c.error);
  }
  const Bytes se = {0xA6, 0x42, 0x80};  // 1 010 011 00100 00101
  SPL::BitstreamReader r(false);
  r.Init(se.data(), 3);
  EXPECT_EQ(r.ReadSE(), 0);
  EXPECT_EQ(r.ReadSE(), 1);
  EXPECT_EQ(r.ReadSE(), -1);
  EXPECT_EQ(r.ReadSE(), 2);
  EXPECT_EQ(r.ReadSE(), -2);
  const Bytes bad = {0, 0, 0, 0, 0x80};
  r.Init(bad.data(), 5);
  // A failed signed read returns 0, which is also a legal value, so HasError is the way to tell
  // them apart.
  EXPECT_EQ(r.ReadSE(), 0);
  EXPECT_TRUE(r.HasError());
}

TEST(BitstreamReaderTest, FieldWidthsAndOverrun) {
  const Bytes in = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x0F};
  // The 32 start offsets put a full-width read at every position relative to a 32-bit word,
  // including those where it straddles two words.
  for (uint32_t start = 0; start < 32; ++start) {
    SPL::BitstreamReader r(false);
    r.Init(in.data(), static_cast<uint32_t>(in.size()));
    r.SkipBits(start);
    uint64_t all = 0;
    for (size_t i = 0; i < 8; ++i) all = (all << 8) | in[i];
    // Bits start..start+31 of the first 8 bytes.
    const uint32_t expected = static_cast<uint32_t>((all >> (32 - start)) & 0xFFFFFFFFu);
    EXPECT_EQ(r.PeekBits(32), expected) << start;
    // The peek before and the zero-width read here must not move the position, or the next read
    // would not return the same 32 bits.
    EXPECT_EQ(r.GetBits(0), 0u);
    EXPECT_EQ(r.GetBits(32), expected);
    EXPECT_EQ(r.BitsLeft(), static_cast<int32_t>(72 - 32 - start));
  }
  const Bytes three = {0xAB, 0xCD, 0xEF};
  SPL::BitstreamReader r(true);
  r.Init(three.data(), 3);
  EXPECT_EQ(r.GetBits(24), 0xABCDEFu);
  EXPECT_FALSE(r.IsOverrun());
  // Past the end the reader supplies one bits and sets the overrun flag, while BitsLeft stays at 0
  // instead of going negative.
  EXPECT_EQ(r.GetBits(1), 1u);
  EXPECT_TRUE(r.IsOverrun());
  EXPECT_EQ(r.BitsLeft(), 0);

  SPL::BitstreamReader unattached(true);
  EXPECT_EQ(unattached.GetBit(), 1u);
  EXPECT_TRUE(unattached.IsOverrun());
  // A null pointer counts as empty input whatever size comes with it.
  unattached.Init(nullptr, 10);
  EXPECT_EQ(unattached.BitsLeft(), 0);
}

TEST(BitstreamReaderTest, HugeInputIsClamped) {
  // Untouched anonymous pages: only the first bytes are ever read.
  const size_t size = size_t{1} << 29;
  void* pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  SPL::BitstreamReader r(false);
  r.Init(static_cast<const uint8_t*>(pages), static_cast<uint32_t>(size));
  // 2^29 bytes are 2^32 bits, more than the signed bit count can hold. Init cuts the size to
  // kMaxSize so the count stays positive.
  EXPECT_EQ(r.BitsLeft(), static_cast<int32_t>(SPL::BitstreamReader::kMaxSize * 8));
  EXPECT_EQ(r.GetBits(32), 0u);
  munmap(pages, size);
}

// The reader against a bit cursor over the reference bytes, with random reads.
TEST(BitstreamReaderTest, MatchesReferenceOnRandomInputs) {
  // The fixed seed makes a failure repeat with the same iteration and operation.
  std::mt19937 rng(12345);
  // Weighted towards 0 and 3 so that the sequence 0 0 3 turns up often; evenly spread bytes would
  // hardly ever form it.
  const uint8_t alphabet[] = {0, 0, 0, 0, 3, 3, 1, 2, 0x11, 0xFF};
  for (int iteration = 0; iteration < 100000; ++iteration) {
    const size_t size = 1 + rng() % 64;
    Bytes in(size);
    for (auto& b : in) b = alphabet[rng() % sizeof alphabet];
    const bool removal = rng() % 4 != 0;
    SPL::BitstreamReader r(removal);
    r.Init(in.data(), static_cast<uint32_t>(size));
    spltest::ReferenceCursor ref(spltest::ReferenceBytes(in, removal));
    // After an overrun each further operation has an even chance of ending the run, so reads
    // beyond the end are compared too, but not for long.
    for (int op = 0; op < 40 && !(r.IsOverrun() && rng() % 2); ++op) {
      const uint32_t n = rng() % 33;
      switch (rng() % 5) {
        case 0: ASSERT_EQ(r.PeekBits(n), ref.Peek(n)); break;
        case 1: ASSERT_EQ(r.GetBits(n), ref.Get(n)); break;
        case 2: r.SkipBits(n); ref.Skip(n); break;
        case 3: ASSERT_EQ(r.ReadUE(), ref.UE()); break;
        default: ASSERT_EQ(r.ReadSE(), ref.SE()); break;
      }
      // State is compared after each operation, since a wrong position or flag might not show in
      // the returned values until much later.
      ASSERT_EQ(r.IsOverrun(), ref.overrun) << iteration << " op " << op;
      ASSERT_EQ(r.HasError(), ref.error);
      ASSERT_EQ(r.BitsLeft(), ref.Left());
    }
  }
}

}  // namespace
