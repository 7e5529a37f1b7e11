/*
 * Reads big-endian values from a copied block, a borrowed block, a file or a reader object, and
 * writes them into a zeroed buffer of fixed capacity. An Attach method or CreateWriteBuffer comes
 * first and, on success, replaces the earlier source or buffer. Reads that advance the stream go
 * through ReadBytes, which moves position_ and remaining_ together, so their sum stays the length
 * of the source. Whole-byte writes claim their space in ReserveWrite, while bits go through
 * WriteBit. An attached copy sets both owned_ and block_; a write buffer leaves block_ null, which
 * is how the write methods recognise it.
 */
#include "boxes/core/base_stream.h"

#include <sys/types.h>

#include <cmath>
#include <cstring>
#include <new>

#include "boxes/core/box_status.h"

namespace mp4box {

namespace {

// The memcpy in these helpers allows any address, since fields in a box need not be aligned. The
// swap is unconditional, so the host must be little-endian.
inline void StoreBE32(uint8_t* at, uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(at, &v, 4);
}
inline void StoreBE64(uint8_t* at, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(at, &v, 8);
}
inline uint32_t LoadBE32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return __builtin_bswap32(v);
}
inline uint64_t LoadBE64(const uint8_t* at) {
  uint64_t v;
  std::memcpy(&v, at, 8);
  return __builtin_bswap64(v);
}

// Overloaded by width so that the array templates pick the right swap from their element type.
inline uint32_t ByteSwap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t ByteSwap(uint64_t v) { return __builtin_bswap64(v); }

// Integer part truncated toward zero; values that are not finite or too large give 0.
int64_t WholePart(double value) {
  // Must come before the cast: converting a non-finite or out-of-range double to an integer is
  // undefined.
  if (!std::isfinite(value) || std::fabs(value) >= 9.0e15) return 0;
  return static_cast<int64_t>(value);
}

}  // namespace

CMP4BaseStream::~CMP4BaseStream() { delete[] owned_; }

// Frees only owned_; an attached file or reader is forgotten, not closed, and stays the caller's.
// baseOffset_ is cleared too, so a base offset has to be set after attaching.
void CMP4BaseStream::Reset() {
  delete[] owned_;
  owned_ = nullptr;
  file_ = nullptr;
  reader_ = nullptr;
  block_ = nullptr;
  capacity_ = 0;
  cacheByte_ = 0;
  // 8 means that no bits are left in cacheByte_, so the next bit read fetches a byte.
  bitIndex_ = 8;
  remaining_ = 0;
  position_ = 0;
  bytesWritten_ = 0;
  bitsWritten_ = 0;
  baseOffset_ = 0;
}

int32_t CMP4BaseStream::AttachCopy(const uint8_t* data, uint64_t length) {
  if (data == nullptr) return kNullArgument;
  uint8_t* copy = new (std::nothrow) uint8_t[length ? length : 1];
  if (copy == nullptr) return kNoMemory;
  if (length) std::memcpy(copy, data, length);
  // Comes after the copy, so data may point into the buffer that Reset frees, and a failed
  // allocation leaves the stream as it was.
  Reset();
  owned_ = copy;
  block_ = copy;
  remaining_ = length;
  return kOk;
}

// Keeps only the pointer: the block must outlive its use here and must not lie in this stream's
// own buffer, which Reset frees.
int32_t CMP4BaseStream::AttachMemory(const uint8_t* data, uint64_t length) {
  if (data == nullptr) return kNullArgument;
  Reset();
  block_ = data;
  remaining_ = length;
  return kOk;
}

int32_t CMP4BaseStream::AttachFile(FILE* file) {
  if (file == nullptr) return kNullArgument;
  // The length is found by seeking, so the file must be seekable. Reading then starts at byte 0,
  // wherever the caller had left the file.
  if (fseeko(file, 0, SEEK_END) != 0) return kNullArgument;
  off_t length = ftello(file);
  if (length < 0 || fseeko(file, 0, SEEK_SET) != 0) return kNullArgument;
  Reset();
  file_ = file;
  remaining_ = static_cast<uint64_t>(length);
  return kOk;
}

int32_t CMP4BaseStream::AttachReader(IMP4StreamReader* reader) {
  if (reader == nullptr) return kNullArgument;
  Reset();
  reader_ = reader;
  remaining_ = reader->Length();
  return kOk;
}

// A null destination skips: memory and reader sources only advance position_, while a file has to
// seek because its reads are sequential. If fewer than length bytes remain, nothing is consumed
// and kEndOfData is returned.
int32_t CMP4BaseStream::ReadBytes(uint8_t* destination, uint64_t length) {
  bitIndex_ = 8;  // byte reads drop what is left of a partly read byte
  if (remaining_ < length) return kEndOfData;
  if (length == 0) return kOk;
  if (block_ != nullptr) {
    if (destination) std::memcpy(destination, block_ + position_, length);
  } else if (file_ != nullptr) {
    if (destination) {
      if (std::fread(destination, 1, length, file_) != length) return kIoError;
    } else if (fseeko(file_, static_cast<off_t>(position_ + length), SEEK_SET) != 0) {
      return kIoError;
    }
  } else if (reader_ != nullptr && destination != nullptr) {
    uint64_t got = 0;
    if (reader_->Read(destination, length, position_, &got) != 0 || got != length) return kIoError;
  }
  remaining_ -= length;
  position_ += length;
  return kOk;
}

// Reads at an absolute offset without moving position_ or disturbing a partly read byte. A range
// outside the stream zeroes the destination.
int32_t CMP4BaseStream::ReadAt(uint8_t* destination, uint64_t length, uint64_t offset) {
  if (destination == nullptr) return kNullArgument;
  const uint64_t total = position_ + remaining_;
  // Comparing with total - offset avoids a sum that could wrap; the first test guarantees offset
  // <= total.
  if (offset > total || length > total - offset) {
    std::memset(destination, 0, length);
    return kEndOfData;
  }
  if (length == 0) return kOk;
  if (block_ != nullptr) {
    std::memcpy(destination, block_ + offset, length);
  } else if (file_ != nullptr) {
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return kNullArgument;
    const bool complete = std::fread(destination, 1, length, file_) == length;
    // Restores the file position even after a short read, because ReadBytes relies on it matching
    // position_.
    if (fseeko(file_, static_cast<off_t>(position_), SEEK_SET) != 0 || !complete) return kIoError;
  } else if (reader_ != nullptr) {
    uint64_t got = 0;
    if (reader_->Read(destination, length, offset, &got) != 0 || got != length) return kIoError;
  }
  return kOk;
}

int32_t CMP4BaseStream::FetchBitByte() {
  if (bitIndex_ != 8) return kOk;
  uint8_t next = 0;
  int32_t status = ReadBytes(&next, 1);
  if (status != kOk) return status;
  cacheByte_ = next;
  // Set after ReadBytes, which itself resets the index to 8.
  bitIndex_ = 0;
  return kOk;
}

int32_t CMP4BaseStream::ReadBit(uint8_t* bit) {
  *bit = 0;
  int32_t status = FetchBitByte();
  if (status != kOk) return status;
  *bit = (cacheByte_ >> (7 - bitIndex_)) & 1;
  ++bitIndex_;
  return kOk;
}

// Takes bits from the high end, as many per step as the current byte still holds. Reading 12 bits
// from AB CD takes 8 (0xAB), then 4 (0xC), and gives 0xABC; the low half of CD stays cached. If
// the data runs out midway, the value is 0 but the bits taken are gone.
int32_t CMP4BaseStream::ReadBits(int count, uint32_t* value) {
  *value = 0;
  if (count < 0 || count > 32) return kInvalid;
  uint32_t result = 0;
  while (count > 0) {
    int32_t status = FetchBitByte();
    if (status != kOk) return status;
    const int take = count < 8 - bitIndex_ ? count : 8 - bitIndex_;
    const uint32_t bits = (cacheByte_ >> (8 - bitIndex_ - take)) & ((1u << take) - 1);
    result = static_cast<uint32_t>((uint64_t(result) << take) | bits);
    bitIndex_ += take;
    count -= take;
  }
  *value = result;
  return kOk;
}

int32_t CMP4BaseStream::ReadU8(uint8_t* value) {
  uint8_t byte = 0;
  int32_t status = ReadBytes(&byte, 1);
  // On failure the target keeps its old value, whereas the wider reads below set it to 0.
  if (status == kOk) *value = byte;
  return status;
}

int32_t CMP4BaseStream::ReadU16(uint16_t* value) {
  uint8_t b[2] = {0, 0};
  int32_t status = ReadBytes(b, 2);
  *value = status == kOk ? static_cast<uint16_t>((b[0] << 8) | b[1]) : 0;
  return status;
}

int32_t CMP4BaseStream::ReadU24(uint32_t* value) {
  uint8_t b[3] = {0, 0, 0};
  int32_t status = ReadBytes(b, 3);
  *value = status == kOk ? (uint32_t(b[0]) << 16) | (uint32_t(b[1]) << 8) | b[2] : 0;
  return status;
}

int32_t CMP4BaseStream::ReadU32(uint32_t* value) {
  uint8_t b[4] = {0, 0, 0, 0};
  int32_t status = ReadBytes(b, 4);
  *value = status == kOk ? LoadBE32(b) : 0;
  return status;
}

int32_t CMP4BaseStream::ReadU64(uint64_t* value) {
  uint8_t b[8] = {};
  int32_t status = ReadBytes(b, 8);
  *value = status == kOk ? LoadBE64(b) : 0;
  return status;
}

int32_t CMP4BaseStream::ReadFixed8_8(float* value) {
  uint16_t raw = 0;
  int32_t status = ReadU16(&raw);
  *value = static_cast<float>(raw >> 8) + static_cast<float>(raw & 0xFF) / 256.0f;
  return status;
}

int32_t CMP4BaseStream::ReadFixed16_16(float* value) {
  uint32_t raw = 0;
  int32_t status = ReadU32(&raw);
  *value = static_cast<float>(raw >> 16) + static_cast<float>(raw & 0xFFFF) / 65536.0f;
  return status;
}

template <class T>
int32_t CMP4BaseStream::ReadArray(T* values, size_t count) {
  // Dividing rather than multiplying keeps a huge count from wrapping past the check.
  if (count > remaining_ / sizeof(T)) return kEndOfData;
  int32_t status = ReadBytes(reinterpret_cast<uint8_t*>(values), uint64_t(count) * sizeof(T));
  if (status != kOk) return status;
  // The raw bytes were read straight into the caller's array, so each element is swapped in place.
  for (size_t i = 0; i < count; ++i) values[i] = ByteSwap(values[i]);
  return kOk;
}

int32_t CMP4BaseStream::ReadU32Array(uint32_t* values, size_t count) { return ReadArray(values, count); }
int32_t CMP4BaseStream::ReadU64Array(uint64_t* values, size_t count) { return ReadArray(values, count); }

int32_t CMP4BaseStream::CreateWriteBuffer(uint64_t capacity) {
  // The trailing () zeroes the buffer, so bytes never written read as 0.
  uint8_t* buffer = new (std::nothrow) uint8_t[capacity ? capacity : 1]();
  if (buffer == nullptr) return kNoMemory;
  Reset();
  owned_ = buffer;
  capacity_ = capacity;
  remaining_ = capacity;
  return kOk;
}

// Checks that `length` whole bytes fit at the write position and hands out their address.
int32_t CMP4BaseStream::ReserveWrite(uint64_t length, uint8_t** at) {
  // Refuses a stream opened for reading, and whole bytes in the middle of a bit run; call
  // AlignToByte first in that case.
  if (owned_ == nullptr || block_ != nullptr || bitsWritten_ % 8 != 0) return kInvalid;
  // bytesWritten_ never exceeds capacity_, so the subtraction cannot wrap. A refused write leaves
  // the counters alone.
  if (length > capacity_ - bytesWritten_) return kInvalid;
  *at = owned_ + bytesWritten_;
  bytesWritten_ += length;
  bitsWritten_ += length * 8;
  remaining_ = capacity_ - bytesWritten_;
  return kOk;
}

// A null source writes zeros, which BoxWriter::Zeros depends on.
int32_t CMP4BaseStream::WriteBytes(const uint8_t* source, uint64_t length) {
  uint8_t* at = nullptr;
  int32_t status = ReserveWrite(length, &at);
  if (status != kOk || length == 0) return status;
  if (source) {
    std::memcpy(at, source, length);
  } else {
    std::memset(at, 0, length);
  }
  return kOk;
}

int32_t CMP4BaseStream::WriteBit(uint8_t bit) {
  if (owned_ == nullptr || block_ != nullptr || bytesWritten_ >= capacity_) return kInvalid;
  uint8_t& current = owned_[bytesWritten_];
  // Bits enter from the right, so a byte has its final value only after eight of them. Writing 1,
  // 0, 1 leaves 0x05; the five zero bits from AlignToByte then shift it to 0xA0.
  current = static_cast<uint8_t>((current << 1) | (bit & 1));
  ++bitsWritten_;
  // bytesWritten_ moves on only when a byte is full; until then it indexes the byte being filled.
  if (bitsWritten_ % 8 == 0) {
    ++bytesWritten_;
    remaining_ = capacity_ - bytesWritten_;
  }
  return kOk;
}

int32_t CMP4BaseStream::WriteBits(int count, uint32_t value) {
  if (count < 0 || count > 32) return kInvalid;
  // Most significant bit first, matching the order in which ReadBits takes them.
  for (int i = count - 1; i >= 0; --i) {
    int32_t status = WriteBit(static_cast<uint8_t>((value >> i) & 1));
    if (status != kOk) return status;
  }
  return kOk;
}

int32_t CMP4BaseStream::AlignToByte() {
  while (bitsWritten_ % 8 != 0) {
    int32_t status = WriteBit(0);
    if (status != kOk) return status;
  }
  return kOk;
}

int32_t CMP4BaseStream::WriteU8(uint8_t value) { return WriteBytes(&value, 1); }

int32_t CMP4BaseStream::WriteU16(uint16_t value) {
  const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
  return WriteBytes(b, 2);
}

int32_t CMP4BaseStream::WriteU24(uint32_t value) {
  const uint8_t b[3] = {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  return WriteBytes(b, 3);
}

int32_t CMP4BaseStream::WriteU32(uint32_t value) {
  uint8_t* at = nullptr;
  int32_t status = ReserveWrite(4, &at);
  if (status == kOk) StoreBE32(at, value);
  return status;
}

int32_t CMP4BaseStream::WriteU64(uint64_t value) {
  uint8_t* at = nullptr;
  int32_t status = ReserveWrite(8, &at);
  if (status == kOk) StoreBE64(at, value);
  return status;
}

int32_t CMP4BaseStream::WriteFixed8_8(float value) {
  const int64_t whole = WholePart(value);
  // The fraction is truncated, not rounded, to 256ths: 1.5 gives the bytes 01 80.
  const int64_t fraction = WholePart((double(value) - double(whole)) * 256.0);
  const uint8_t b[2] = {uint8_t(whole), uint8_t(fraction)};
  return WriteBytes(b, 2);
}

int32_t CMP4BaseStream::WriteFixed16_16(float value) {
  const int64_t whole = WholePart(value);
  const int64_t fraction = WholePart((double(value) - double(whole)) * 65536.0);
  // The same split with 16 bits on each side: 1.5 becomes 0x00018000.
  return WriteU32((uint32_t(uint16_t(whole)) << 16) | uint16_t(fraction));
}

template <class T>
int32_t CMP4BaseStream::WriteArray(const T* values, size_t count) {
  uint8_t* at = nullptr;
  int32_t status = ReserveWrite(uint64_t(count) * sizeof(T), &at);
  if (status != kOk) return status;
  for (size_t i = 0; i < count; ++i) {
    const T swapped = ByteSwap(values[i]);
    // Copied bytewise because the write position may not be aligned for T.
    std::memcpy(at + sizeof(T) * i, &swapped, sizeof(T));
  }
  return kOk;
}

int32_t CMP4BaseStream::WriteU32Array(const uint32_t* values, size_t count) { return WriteArray(values, count); }
int32_t CMP4BaseStream::WriteU64Array(const uint64_t* values, size_t count) { return WriteArray(values, count); }

int32_t CMP4BaseStream::WriteU64ArrayAsU32(const uint64_t* values, size_t count) {
  uint64_t largest = 0;
  // The OR of all values exceeds 32 bits exactly when one of them does. Checking before
  // ReserveWrite means a value that is too large fails with nothing written.
  for (size_t i = 0; i < count; ++i) largest |= values[i];
  if (largest > 0xFFFFFFFFu) return kInvalid;
  uint8_t* at = nullptr;
  int32_t status = ReserveWrite(uint64_t(count) * 4, &at);
  if (status != kOk) return status;
  for (size_t i = 0; i < count; ++i) StoreBE32(at + 4 * i, static_cast<uint32_t>(values[i]));
  return kOk;
}

}  // namespace mp4box
