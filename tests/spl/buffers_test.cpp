/*
 * Checks the bit writer, the sequential buffer and the data copy kept by the stream detector base.
 * The writer tests trace bit positions, the refusal of writes past the end and length fields
 * filled in after their body. The buffer tests move the read and write cursors through the same
 * storage and look at the unread bytes after each change. Allocation failures are forced for the
 * buffer and the detector, which react differently: a failed grow keeps the old bytes, while a
 * failed SetData leaves the detector empty.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "spl/bitstream_writer.h"
#include "spl/buffer_sequential.h"
#include "spl/stream_detector_base.h"
#include "support/alloc_fail.h"

namespace {

TEST(BitstreamWriterTest, BitsAndBytes) {
  uint8_t buf[8] = {};
  SPL::BitstreamWriter w;
  w.Init(buf, sizeof buf);
  // 101 and then 00001 fill the first byte from the top: 1010 0001 is 0xA1.
  EXPECT_EQ(w.PutBits(5, 3), 0);
  EXPECT_EQ(w.PutBits(1, 5), 0);
  EXPECT_EQ(buf[0], 0xA1);
  EXPECT_EQ(w.PutU16(0x1234), 0);
  EXPECT_EQ(w.PutBits(0, 0), 0);
  EXPECT_EQ(w.PutBits(0xF0F, 12), 0);
  // 36 bits are written, and a byte begun but not full is not counted.
  EXPECT_EQ(w.GetBytePos(), 4u);
  EXPECT_EQ(buf[3], 0xF0);
  EXPECT_EQ(buf[4], 0xF0);  // upper half of the partial byte written
  const uint8_t tail[] = {9, 9, 9};
  // PutBytes works on whole bytes, so it overwrites the four bits already in byte 4 instead of
  // continuing after them.
  EXPECT_EQ(w.PutBytes(tail, 3), 0);  // from the partial byte on
  EXPECT_EQ(w.GetBytePos(), 7u);
  EXPECT_EQ(buf[4], 9);
}

TEST(BitstreamWriterTest, WritesPastTheEndAreRefused) {
  uint8_t buf[4] = {};
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  SPL::BitstreamWriter w;
  // The writer is told of three of the four bytes; the last one shows whether anything was written
  // beyond the limit.
  w.Init(buf, 3);
  EXPECT_EQ(w.PutBytes(data, -1), SPL::BitstreamWriter::kOverflow);
  w.Reset();
  // A block that does not fit is refused whole, not cut to the space left. The error then blocks
  // even a byte that would fit, until Reset.
  EXPECT_EQ(w.PutBytes(data, 4), SPL::BitstreamWriter::kOverflow);
  EXPECT_EQ(buf[0], 0);  // nothing written
  EXPECT_EQ(w.PutByte(7), SPL::BitstreamWriter::kOverflow);  // sticky
  EXPECT_TRUE(w.HasError());
  w.Reset();
  EXPECT_EQ(w.PutBytes(data, 3), 0);
  EXPECT_EQ(w.PutBits(1, 1), SPL::BitstreamWriter::kOverflow);
  EXPECT_EQ(buf[3], 0);
  w.Reset();
  EXPECT_EQ(w.SeekByte(4), SPL::BitstreamWriter::kOverflow);
  w.Reset();
  // Standing exactly at the end is allowed; the next write is what fails.
  EXPECT_EQ(w.SkipBytes(3), 0);
  EXPECT_EQ(w.PutU16(1), SPL::BitstreamWriter::kOverflow);
}

TEST(BitstreamWriterTest, LengthBackPatch) {
  struct Case {
    uint32_t fieldBytes;
    uint32_t body;
    std::vector<uint8_t> field;  // empty: refused
  };
  // Each length byte carries seven bits, with the top bit set on all but the last: 300 is 2 * 128
  // + 44, so 0x82 0x2C. A fixed width pads with 0x80 in front and refuses a body it cannot
  // express, such as 128 in one byte. An expandable field takes the fewest bytes that hold the
  // length.
  const Case cases[] = {
      {1, 0x12, {0x12}},
      {1, 127, {0x7F}},
      {1, 128, {}},
      {4, 128, {0x80, 0x80, 0x81, 0x00}},
      {4, 0x12, {0x80, 0x80, 0x80, 0x12}},
      {SPL::BitstreamWriter::kExpandableLength, 0x12, {0x12}},
      {SPL::BitstreamWriter::kExpandableLength, 127, {0x7F}},
      {SPL::BitstreamWriter::kExpandableLength, 128, {0x81, 0x00}},
      {SPL::BitstreamWriter::kExpandableLength, 300, {0x82, 0x2C}},
      {SPL::BitstreamWriter::kExpandableLength, 16384, {0x81, 0x80, 0x00}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buf(1 + 4 + c.body + 2, 0xEE);
    SPL::BitstreamWriter w;
    // The writer's limit stops two bytes short, so moving the body for a wider field must not
    // touch the 0xEE bytes behind it.
    w.Init(buf.data(), static_cast<uint32_t>(buf.size() - 2));  // two guard bytes
    w.PutByte(0x03);
    SPL::BitstreamWriter::LengthMark mark{};
    ASSERT_EQ(w.BeginLength(c.fieldBytes, &mark), 0);
    const std::vector<uint8_t> body(c.body, 0x55);
    ASSERT_EQ(w.PutBytes(body.data(), static_cast<int32_t>(body.size())), 0);
    const int32_t result = w.EndLength(mark);
    if (c.field.empty()) {
      EXPECT_NE(result, 0);
      // A refused length leaves the writer in its error state, so later writes cannot hide the bad
      // field.
      EXPECT_NE(w.PutByte(0), 0);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(std::equal(c.field.begin(), c.field.end(), buf.begin() + 1));
      EXPECT_EQ(buf[1 + c.field.size()], 0x55);
      // The last body byte sits at 1 + field + body - 1. For a body of 128 with a two-byte field
      // that is index 130, and the position ends at 131.
      EXPECT_EQ(buf[c.field.size() + c.body], 0x55) << "the whole body follows the field";
      EXPECT_EQ(w.GetBytePos(), 1 + c.field.size() + c.body);
    }
    EXPECT_EQ(buf[buf.size() - 1], 0xEE);
    EXPECT_EQ(buf[buf.size() - 2], 0xEE);
  }
  SPL::BitstreamWriter w;
  uint8_t b[8];
  w.Init(b, 8);
  SPL::BitstreamWriter::LengthMark mark{};
  EXPECT_NE(w.BeginLength(2, &mark), 0);

  // An expandable field that must grow past the end of the buffer is refused.
  std::vector<uint8_t> tight(1 + 1 + 128);
  w.Init(tight.data(), static_cast<uint32_t>(tight.size()));
  w.PutByte(0x03);
  ASSERT_EQ(w.BeginLength(SPL::BitstreamWriter::kExpandableLength, &mark), 0);
  ASSERT_EQ(w.PutBytes(std::vector<uint8_t>(128, 0x55).data(), 128), 0);
  EXPECT_NE(w.EndLength(mark), 0);
}

std::vector<uint8_t> Unread(const SPL::BufferSequential& b) {
  return std::vector<uint8_t>(b.ReadPtr(), b.ReadPtr() + b.DataSize());
}

// The copy itself checks no limit: the caller must know that the bytes fit the free space. Commit
// is what makes them readable.
void Push(SPL::BufferSequential& b, std::initializer_list<uint8_t> bytes) {
  std::memcpy(b.WritePtr(), bytes.begin(), bytes.size());
  b.Commit(static_cast<int32_t>(bytes.size()));
}

TEST(BufferSequentialTest, CursorsClampAndRefuse) {
  SPL::BufferSequential b(8);
  Push(b, {1, 2, 3, 4, 5});
  EXPECT_EQ(b.Consume(2), 2);
  // A negative count steps back over consumed bytes and returns the distance really moved, here 2
  // and not 5.
  EXPECT_EQ(b.Consume(-5), 2);  // back to the storage start only
  EXPECT_EQ(b.ReadPtr(), b.WritePtr() - 5);
  // INT32_MIN has no positive counterpart in 32 bits, so the clamp must not depend on negating it.
  EXPECT_EQ(b.Consume(INT32_MIN), 0);
  EXPECT_EQ(b.Consume(100), 5);
  EXPECT_EQ(b.Consume(0), 0);
  EXPECT_EQ(b.Commit(-1), 0);
  // Consumed bytes do not count as free: five of eight are used up although none is left to read.
  EXPECT_EQ(b.FreeSpace(), 3u);
  std::memset(b.WritePtr(), 6, 3);
  EXPECT_EQ(b.Commit(10), 3);  // only the free space
  EXPECT_EQ(b.FreeSpace(), 0u);
  EXPECT_EQ(b.Consume(INT32_MIN), 5);
  EXPECT_EQ(b.DataSize(), 8u);
  EXPECT_FALSE(b.EraseRange(b.ReadPtr(), -1));
  // Offset 6 plus 3 reaches 9, past the eight unread bytes, and the range is refused rather than
  // shortened.
  EXPECT_FALSE(b.EraseRange(b.ReadPtr() + 6, 3));
  EXPECT_TRUE(b.EraseRange(b.ReadPtr() + 1, 2));
  EXPECT_EQ(Unread(b), (std::vector<uint8_t>{1, 4, 5, 6, 6, 6}));
}

TEST(BufferSequentialTest, GrowAndCompactKeepTheUnreadBytes) {
  SPL::BufferSequential b(6);
  Push(b, {1, 2, 3, 4, 5, 6});
  b.Consume(2);
  EXPECT_FALSE(b.Grow(3));  // below the data size: nothing changes
  EXPECT_EQ(b.Capacity(), 6u);
  EXPECT_EQ(Unread(b), (std::vector<uint8_t>{3, 4, 5, 6}));
  EXPECT_TRUE(b.Grow(16));
  EXPECT_EQ(b.Capacity(), 16u);
  EXPECT_EQ(Unread(b), (std::vector<uint8_t>{3, 4, 5, 6}));
  // 16 less the four unread bytes: growing also drops the two consumed bytes, otherwise 10 would
  // be free.
  EXPECT_EQ(b.FreeSpace(), 12u);
  b.Consume(1);
  // Consuming alone leaves the free space at 12. Compact moves the unread bytes to the front,
  // which wins back the consumed one.
  b.Compact();
  EXPECT_EQ(b.FreeSpace(), 13u);
  EXPECT_EQ(Unread(b), (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_TRUE(b.Allocate(16));  // same capacity: unchanged
  EXPECT_EQ(b.DataSize(), 3u);
  EXPECT_TRUE(b.Allocate(0));
  EXPECT_EQ(b.ReadPtr(), nullptr);
  EXPECT_EQ(b.DataSize(), 0u);
}

TEST(BufferSequentialTest, AllocationFailure) {
  {
    // A constructor cannot return a failure, so a buffer whose storage was refused shows it by a
    // capacity of 0.
    testsupport::ScopedAllocationFailure fail(1);
    SPL::BufferSequential b(64);
    EXPECT_EQ(b.Capacity(), 0u);
    testsupport::ScopedAllocationFailure again(1);
    EXPECT_FALSE(b.Allocate(32));
    EXPECT_EQ(b.Capacity(), 0u);
  }
  SPL::BufferSequential b(4);
  Push(b, {7, 8, 9});
  {
    testsupport::ScopedAllocationFailure fail(1);
    // The old storage must be kept until the new one is there, or the three bytes would be lost
    // here.
    EXPECT_FALSE(b.Grow(1024));
  }
  EXPECT_EQ(b.Capacity(), 4u);
  EXPECT_EQ(Unread(b), (std::vector<uint8_t>{7, 8, 9}));
}

// Adds nothing of its own, so the test sees the plain behaviour of the base class.
class TestDetector : public SPL::BaseStreamDetector {};

TEST(BaseStreamDetectorTest, SetDataCopiesOrZeroFills) {
  TestDetector d;
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_TRUE(d.SetData(bytes, 3));
  EXPECT_EQ(d.GetDataSize(), 3u);
  EXPECT_EQ(d.GetData()[2], 3);
  // A null source with a size asks for that many zero bytes; the old content must not show
  // through.
  EXPECT_TRUE(d.SetData(nullptr, 2));
  EXPECT_EQ(d.GetDataSize(), 2u);
  EXPECT_EQ(d.GetData()[0], 0);
  EXPECT_EQ(d.GetData()[1], 0);
  {
    testsupport::ScopedAllocationFailure fail(1);
    EXPECT_FALSE(d.SetData(bytes, 3));
  }
  EXPECT_EQ(d.GetData(), nullptr);
  EXPECT_EQ(d.GetDataSize(), 0u);
  EXPECT_TRUE(d.SetData(bytes, 3));
  // The source lies inside the detector's own storage, so it has to be copied before the old
  // storage is released.
  EXPECT_TRUE(d.SetData(d.GetData() + 1, 2));  // a part of the old copy
  EXPECT_EQ(d.GetData()[0], 2);
  EXPECT_EQ(d.GetData()[1], 3);
  // Size 0 drops the data altogether, and the pointer becomes null even though the source was
  // valid.
  EXPECT_TRUE(d.SetData(bytes, 0));
  EXPECT_EQ(d.GetData(), nullptr);
  d.Reset();
  EXPECT_EQ(d.GetResult(), 0u);
}

}  // namespace
