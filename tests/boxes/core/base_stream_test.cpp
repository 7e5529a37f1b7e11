/*
 * Exercises one stream class as a reader and as a writer: typed, bit and positioned reads over
 * memory, a copied buffer, a stdio file and a reader object, then typed, bit and bulk writes into
 * a fixed-size buffer. A test first attaches a source or creates a write buffer, and later calls
 * continue from the position the earlier ones left, so reordering them changes the expected
 * values. Multi-byte values are big-endian. Refusals come back as status codes, and a refused call
 * is often followed by one that shows the position did not move.
 */
#include "boxes/core/base_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "boxes/core/box_status.h"

using namespace mp4box;

namespace {

std::vector<uint8_t> Written(const CMP4BaseStream& s) {
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetWrittenLength());
}

// A reader over a virtual source of any length whose bytes are their offset's low byte.
class LongReader : public IMP4StreamReader {
 public:
  // Makes a source of several gigabytes possible without the storage. Read does not check the
  // request against length_, so staying inside Length() is up to the stream.
  explicit LongReader(uint64_t length) : length_(length) {}
  uint64_t Length() override { return length_; }
  int32_t Read(uint8_t* destination, uint64_t length, uint64_t offset, uint64_t* got) override {
    for (uint64_t i = 0; i < length; ++i) destination[i] = static_cast<uint8_t>(offset + i);
    *got = length;
    return 0;
  }

 private:
  uint64_t length_;
};

}  // namespace

TEST(BaseStream, ShortReadDeliversZeroAndKeepsPosition) {
  const uint8_t data[] = {1, 2};
  CMP4BaseStream s;
  ASSERT_EQ(s.AttachMemory(data, 2), kOk);
  uint32_t value = 7;
  // Two bytes cannot fill four: the read fails as a whole, replaces the 7 with 0 and consumes
  // nothing, which is why ReadU8 below still gets the first byte.
  EXPECT_EQ(s.ReadU32(&value), kEndOfData);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(s.GetRemaining(), 2u);
  uint8_t byte = 9;
  EXPECT_EQ(s.ReadU8(&byte), kOk);
  EXPECT_EQ(byte, 1);
}

TEST(BaseStream, BitReads) {
  const uint8_t data[] = {0xB5, 0x6C, 0x3F, 0x80};
  CMP4BaseStream s;
  ASSERT_EQ(s.AttachCopy(data, sizeof(data)), kOk);
  uint32_t v = 0;
  EXPECT_EQ(s.ReadBits(8, &v), kOk);
  EXPECT_EQ(v, 0xB5u);
  EXPECT_EQ(s.ReadBits(3, &v), kOk);
  EXPECT_EQ(v, 0x3u);  // 011
  EXPECT_EQ(s.ReadBits(5, &v), kOk);
  EXPECT_EQ(v, 0x0Cu);  // 01100
  // Crosses a byte boundary: all of 0x3F and the upper four bits of 0x80 make 0x3F8. That is 28 of
  // the 32 bits, and the four left are drained by the loop below.
  EXPECT_EQ(s.ReadBits(12, &v), kOk);
  EXPECT_EQ(v, 0x3F8u);
  EXPECT_EQ(s.ReadBits(0, &v), kOk);
  EXPECT_EQ(v, 0u);
  // More than 32 bits cannot fit the result. The refused call takes no bits, or the four
  // single-bit reads below would run out early.
  EXPECT_EQ(s.ReadBits(33, &v), kInvalid);
  uint8_t bit = 1;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.ReadBit(&bit), kOk);
  EXPECT_EQ(s.ReadBit(&bit), kEndOfData);
  EXPECT_EQ(bit, 0);
}

TEST(BaseStream, ReadsAtAnOffsetWithoutMoving) {
  std::vector<uint8_t> data(200);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  CMP4BaseStream s;
  ASSERT_EQ(s.AttachMemory(data.data(), data.size()), kOk);
  uint8_t out[4] = {};
  EXPECT_EQ(s.ReadAt(out, 4, 100), kOk);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[3], 103);
  EXPECT_EQ(s.GetPosition(), 0u);
  // 198 + 4 passes the 200 bytes, and the failed read clears the output, which held 100 from the
  // read before.
  EXPECT_EQ(s.ReadAt(out, 4, 198), kEndOfData);
  EXPECT_EQ(out[0], 0);
  // Offset plus length wraps round to 2 in 64 bits, so a bounds test that simply adds the two
  // would let this through.
  EXPECT_EQ(s.ReadAt(out, 4, UINT64_MAX - 1), kEndOfData);
}

TEST(BaseStream, FileSourceSkipsAndReads) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  for (int i = 0; i < 64; ++i) std::fputc(i, file);
  CMP4BaseStream s;
  ASSERT_EQ(s.AttachFile(file), kOk);
  EXPECT_EQ(s.GetRemaining(), 64u);
  EXPECT_EQ(s.Skip(10), kOk);
  // Skipping has to move the FILE itself, not just a counter in the stream.
  EXPECT_EQ(ftello(file), 10);
  uint16_t v = 0;
  EXPECT_EQ(s.ReadU16(&v), kOk);
  EXPECT_EQ(v, 0x0A0B);
  uint8_t at[2] = {};
  EXPECT_EQ(s.ReadAt(at, 2, 40), kOk);
  EXPECT_EQ(at[1], 41);
  // Bytes 12 and 13 follow the earlier read of 10 and 11: the positioned read at 40 in between
  // left the sequential position alone.
  EXPECT_EQ(s.ReadU16(&v), kOk);
  EXPECT_EQ(v, 0x0C0D);
  EXPECT_EQ(s.Skip(100), kEndOfData);
  std::fclose(file);
  EXPECT_EQ(s.AttachFile(nullptr), kNullArgument);
}

TEST(BaseStream, ReaderOfMoreThanFourGigabytesSkipsIn64Bits) {
  LongReader reader(5ull << 30);
  CMP4BaseStream s;
  ASSERT_EQ(s.AttachReader(&reader), kOk);
  EXPECT_EQ(s.GetRemaining(), 5ull << 30);
  // The shift binds tighter than the or, so this is 4 GiB + 7. Cut to 32 bits it would be 7, and
  // since the byte at both offsets is 7, the checks of position and remaining length are what tell
  // them apart.
  EXPECT_EQ(s.Skip(4ull << 30 | 7), kOk);
  EXPECT_EQ(s.GetPosition(), 4ull << 30 | 7);
  uint8_t byte = 0;
  EXPECT_EQ(s.ReadU8(&byte), kOk);
  EXPECT_EQ(byte, 7);
  EXPECT_EQ(s.GetRemaining(), (1ull << 30) - 8);
}

TEST(BaseStream, Writers) {
  CMP4BaseStream s;
  ASSERT_EQ(s.CreateWriteBuffer(32), kOk);
  EXPECT_EQ(s.WriteFixed16_16(1.0f), kOk);
  EXPECT_EQ(s.WriteFixed16_16(72.0f), kOk);
  EXPECT_EQ(s.WriteFixed8_8(1.0f), kOk);
  EXPECT_EQ(s.WriteU24(0x123456), kOk);
  // The count comes first, then the value: 101 goes into the top three bits, and alignment fills
  // the rest with zeros, giving 0xA0.
  EXPECT_EQ(s.WriteBits(3, 5), kOk);
  EXPECT_EQ(s.WriteU8(1), kInvalid);  // byte writes need alignment first
  EXPECT_EQ(s.AlignToByte(), kOk);
  // A null source writes zeros, here the ten at the end of the expected bytes.
  EXPECT_EQ(s.WriteBytes(nullptr, 10), kOk);
  EXPECT_EQ(s.WriteBits(0, 0xFFFFFFFF), kOk);
  EXPECT_EQ(s.WriteBits(33, 0), kInvalid);
  const std::vector<uint8_t> expected = {0, 1, 0, 0, 0, 0x48, 0, 0, 1, 0, 0x12, 0x34, 0x56, 0xA0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Written(s), expected);
  // Eight bytes are free, so nine are refused and none of them is written: the 64-bit value that
  // follows still fits exactly.
  EXPECT_EQ(s.WriteBytes(nullptr, 9), kInvalid);  // 24 written, capacity 32
  EXPECT_EQ(s.WriteU64(0x0102030405060708ull), kOk);
  EXPECT_EQ(s.WriteU8(0), kInvalid);
  EXPECT_EQ(s.GetWrittenLength(), 32u);
}

TEST(BaseStream, BulkWriters) {
  CMP4BaseStream s;
  ASSERT_EQ(s.CreateWriteBuffer(16), kOk);
  const uint64_t wide[] = {1, 0xFFFFFFFFull};
  EXPECT_EQ(s.WriteU64ArrayAsU32(wide, 2), kOk);
  const uint64_t tooWide[] = {1ull << 32};
  // 2^32 needs 33 bits. The refusal leaves no partial output, as the words written next directly
  // follow the first eight bytes.
  EXPECT_EQ(s.WriteU64ArrayAsU32(tooWide, 1), kInvalid);
  const uint32_t words[] = {0xAABBCCDD, 2};
  EXPECT_EQ(s.WriteU32Array(words, 2), kOk);
  EXPECT_EQ(s.WriteU32Array(words, 1), kInvalid);
  const std::vector<uint8_t> expected = {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0, 2};
  EXPECT_EQ(Written(s), expected);
}

TEST(BaseStream, WritingWithoutBufferFails) {
  CMP4BaseStream s;
  EXPECT_EQ(s.WriteU8(1), kInvalid);
  const uint8_t data[] = {1};
  ASSERT_EQ(s.AttachMemory(data, 1), kOk);
  // Attached memory is a source for reading and does not become a write buffer.
  EXPECT_EQ(s.WriteU8(1), kInvalid);
  EXPECT_EQ(s.AttachMemory(nullptr, 1), kNullArgument);
  EXPECT_EQ(s.AttachCopy(nullptr, 1), kNullArgument);
}
