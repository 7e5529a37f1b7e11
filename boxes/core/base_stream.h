// The big-endian byte and bit stream through which every box is read and written. Reading works
// over a FILE, a caller-supplied reader or a memory block; writing goes into a fixed-capacity
// memory buffer that the stream owns. Every read and write is bounds-checked: reading past the
// source gives kEndOfData (+30), writing past the capacity gives kInvalid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace mp4box {

// A random-access byte source supplied by the caller.
class IMP4StreamReader {
 public:
  virtual ~IMP4StreamReader() = default;
  virtual uint64_t Length() = 0;
  // Reads `length` bytes at absolute `offset`; 0 on success, non-zero on failure.
  virtual int32_t Read(uint8_t* destination, uint64_t length, uint64_t offset, uint64_t* got) = 0;
};

class CMP4BaseStream {
 public:
  CMP4BaseStream() = default;
  virtual ~CMP4BaseStream();
  CMP4BaseStream(const CMP4BaseStream&) = delete;
  CMP4BaseStream& operator=(const CMP4BaseStream&) = delete;

  uint64_t GetRemaining() const { return remaining_; }
  int64_t GetBaseOffset() const { return baseOffset_; }
  void SetBaseOffset(int64_t offset) { baseOffset_ = offset; }
  // Bytes consumed from the source (reading) since it was attached.
  uint64_t GetPosition() const { return position_; }

  // Sources. Each replaces the previous source and releases an owned buffer.
  int32_t AttachCopy(const uint8_t* data, uint64_t length);
  int32_t AttachMemory(const uint8_t* data, uint64_t length);  // borrowed, never freed
  int32_t AttachFile(FILE* file);                              // reads from the file's start
  int32_t AttachReader(IMP4StreamReader* reader);

  // Reads at the current place and moves on; a null destination skips.
  int32_t ReadBytes(uint8_t* destination, uint64_t length);
  int32_t Skip(uint64_t length) { return ReadBytes(nullptr, length); }
  // Reads at an absolute offset of the source without moving.
  int32_t ReadAt(uint8_t* destination, uint64_t length, uint64_t offset);
  int32_t ReadBit(uint8_t* bit);
  int32_t ReadBits(int count, uint32_t* value);
  int32_t ReadU8(uint8_t* value);
  int32_t ReadU16(uint16_t* value);
  int32_t ReadU24(uint32_t* value);
  int32_t ReadU32(uint32_t* value);
  int32_t ReadU64(uint64_t* value);
  int32_t ReadFixed8_8(float* value);
  int32_t ReadFixed16_16(float* value);
  // Reads `count` big-endian 32-bit values in one pass.
  int32_t ReadU32Array(uint32_t* values, size_t count);
  int32_t ReadU64Array(uint64_t* values, size_t count);

  // Writing: a zeroed buffer of `capacity` bytes becomes the owned block.
  int32_t CreateWriteBuffer(uint64_t capacity);
  uint8_t* GetBuffer() const { return owned_; }
  uint64_t GetWrittenLength() const { return bytesWritten_; }
  int32_t WriteBytes(const uint8_t* source, uint64_t length);  // null source writes zeros
  int32_t WriteBit(uint8_t bit);
  int32_t WriteBits(int count, uint32_t value);
  int32_t AlignToByte();
  int32_t WriteU8(uint8_t value);
  int32_t WriteU16(uint16_t value);
  int32_t WriteU24(uint32_t value);
  int32_t WriteU32(uint32_t value);
  int32_t WriteU64(uint64_t value);
  int32_t WriteFixed8_8(float value);
  int32_t WriteFixed16_16(float value);
  // Bulk table writers: each value big-endian, one bounds check for the whole table.
  int32_t WriteU32Array(const uint32_t* values, size_t count);
  int32_t WriteU64Array(const uint64_t* values, size_t count);
  // Writes 64-bit values as 32-bit fields; kInvalid when one does not fit.
  int32_t WriteU64ArrayAsU32(const uint64_t* values, size_t count);

  // Releases an owned buffer and forgets every source and counter.
  void Reset();

 private:
  int32_t ReserveWrite(uint64_t length, uint8_t** at);
  // Reads the next byte for the bit reader when the current one is used up.
  int32_t FetchBitByte();
  template <class T>
  int32_t ReadArray(T* values, size_t count);
  template <class T>
  int32_t WriteArray(const T* values, size_t count);

  FILE* file_ = nullptr;
  IMP4StreamReader* reader_ = nullptr;
  const uint8_t* block_ = nullptr;  // memory source being read
  uint8_t* owned_ = nullptr;        // owned copy or write buffer
  uint64_t capacity_ = 0;           // write buffer capacity
  uint8_t cacheByte_ = 0;           // byte the bit reader works on
  int bitIndex_ = 8;                // next bit of cacheByte_; 8 = a new byte is needed
  uint64_t remaining_ = 0;
  uint64_t position_ = 0;
  uint64_t bytesWritten_ = 0;
  uint64_t bitsWritten_ = 0;
  int64_t baseOffset_ = 0;
};

}  // namespace mp4box
