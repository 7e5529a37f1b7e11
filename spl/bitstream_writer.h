// Byte and bit writer into a caller's buffer. A write that would pass the recorded size
// writes nothing and sets a sticky error: that call and every later one return kOverflow.
#pragma once

#include <cstdint>

namespace SPL {

class BitstreamWriter {
 public:
  static constexpr int32_t kOverflow = -1;

  // Field size of the ISO/IEC 14496-1 expandable size in its shortest form: one byte is
  // reserved, and EndLength moves the body up when the size needs more.
  static constexpr uint32_t kExpandableLength = 0;

  // A reserved size field, filled in by EndLength once the body is written.
  struct LengthMark {
    uint32_t fieldPos;
    uint32_t fieldBytes;  // 1, 4 for the ISO/IEC 14496-1 four-byte form, or kExpandableLength
  };

  BitstreamWriter() = default;
  virtual ~BitstreamWriter() = default;

  int32_t Init(uint8_t* buffer, uint32_t size);
  // Back to the start of the buffer; clears the error.
  int32_t Reset();

  int32_t PutByte(uint8_t b);
  int32_t PutBytes(const void* p, int32_t n);
  int32_t PutU16(uint16_t v);
  // The low n bits of v (n 0 to 64), most significant first, over earlier content of the bytes.
  int32_t PutBits(uint64_t v, uint8_t n);
  int32_t SkipBytes(uint8_t n);
  int32_t SeekByte(uint32_t pos);
  uint32_t GetBytePos() const { return bytePos_; }
  // Bytes written, a partly written last byte included.
  uint32_t GetWrittenBytes() const { return bytePos_ + (bitPos_ != 0 ? 1 : 0); }
  bool HasError() const { return error_; }

  // Reserves a size field of 1 or 4 bytes (one for kExpandableLength) at the current byte
  // position.
  int32_t BeginLength(uint32_t fieldBytes, LengthMark* mark);
  // Writes the count of bytes since the reserved field into it; a count the field cannot
  // hold (above 127 for one byte, above 2^28 - 1 for four or the expandable form) is an
  // error, and so is an expandable field whose growth passes the buffer.
  int32_t EndLength(const LengthMark& mark);

 private:
  bool Fits(uint64_t bytes) const { return !error_ && bytePos_ + bytes <= size_; }
  int32_t Fail();

  uint8_t* buffer_ = nullptr;
  uint32_t size_ = 0;
  uint32_t bytePos_ = 0;
  uint32_t bitPos_ = 0;  // bits of the byte at bytePos_ already written
  bool error_ = false;
};

}  // namespace SPL
