/*
 * Writes bytes, big-endian values and bit fields into memory the caller owns, and fills in size
 * fields once their content is known. The writing methods share a byte cursor, a bit cursor and an
 * error flag, and test the remaining room before touching the buffer. Init comes first;
 * BeginLength and EndLength then bracket a body. Close nested brackets innermost first: closing an
 * outer expandable field may move its body, which leaves marks taken inside it at old positions.
 */
#include "spl/bitstream_writer.h"

#include <cstring>

namespace SPL {

int32_t BitstreamWriter::Init(uint8_t* buffer, uint32_t size) {
  buffer_ = buffer;
  // With size 0 for a null buffer, Fits turns down every write of one byte or more before buffer_
  // is used.
  size_ = buffer == nullptr ? 0 : size;
  return Reset();
}

int32_t BitstreamWriter::Reset() {
  bytePos_ = 0;
  bitPos_ = 0;
  error_ = false;
  return 0;
}

int32_t BitstreamWriter::Fail() {
  error_ = true;
  return kOverflow;
}

int32_t BitstreamWriter::PutByte(uint8_t b) {
  if (!Fits(1)) return Fail();
  buffer_[bytePos_++] = b;
  bitPos_ = 0;
  return 0;
}

int32_t BitstreamWriter::PutBytes(const void* p, int32_t n) {
  if (n < 0 || (n > 0 && p == nullptr) || !Fits(static_cast<uint32_t>(n))) return Fail();
  if (n > 0) std::memcpy(buffer_ + bytePos_, p, static_cast<size_t>(n));
  bytePos_ += static_cast<uint32_t>(n);
  bitPos_ = 0;
  return 0;
}

int32_t BitstreamWriter::PutU16(uint16_t v) {
  // Tested for both bytes at once, so that with one byte left neither half is written.
  if (!Fits(2)) return Fail();
  PutByte(static_cast<uint8_t>(v >> 8));
  return PutByte(static_cast<uint8_t>(v));
}

int32_t BitstreamWriter::PutBits(uint64_t v, uint8_t n) {
  // Counts the bytes touched from bytePos_ on: 12 bits at bitPos_ 6 need (6 + 12 + 7) / 8 = 3.
  if (n > 64 || !Fits((bitPos_ + n + 7) / 8)) return Fail();
  while (n > 0) {
    // Fill the rest of the current byte in one step.
    const uint32_t room = 8 - bitPos_;
    const uint32_t take = n < room ? n : room;
    const uint32_t bits = static_cast<uint32_t>((v >> (n - take)) & ((1u << take) - 1));
    const uint32_t shift = room - take;
    const uint8_t mask = static_cast<uint8_t>(((1u << take) - 1) << shift);
    // Bits outside the mask survive, so a field can be patched after SeekByte. Writing 0xABC in 12
    // bits at bitPos_ 6 stores 2 bits, then 0xAF, then 2 bits at the top of the third byte.
    buffer_[bytePos_] = static_cast<uint8_t>((buffer_[bytePos_] & ~mask) | (bits << shift));
    bitPos_ += take;
    n = static_cast<uint8_t>(n - take);
    if (bitPos_ == 8) {
      ++bytePos_;
      bitPos_ = 0;
    }
  }
  return 0;
}

int32_t BitstreamWriter::SkipBytes(uint8_t n) {
  if (!Fits(n)) return Fail();
  bytePos_ += n;
  return 0;
}

int32_t BitstreamWriter::SeekByte(uint32_t pos) {
  if (error_ || pos > size_) return Fail();
  bytePos_ = pos;
  bitPos_ = 0;
  return 0;
}

namespace {

bool IsLengthForm(uint32_t fieldBytes) {
  return fieldBytes == 1 || fieldBytes == 4 || fieldBytes == BitstreamWriter::kExpandableLength;
}

uint32_t ReservedBytes(uint32_t fieldBytes) {
  return fieldBytes == BitstreamWriter::kExpandableLength ? 1 : fieldBytes;
}

// Seven bits per byte, high groups first, the top bit marking that another byte follows.
void PutExpandable(uint8_t* field, uint32_t fieldBytes, uint32_t length) {
  for (uint32_t i = 0; i < fieldBytes; ++i) {
    const uint32_t shift = 7 * (fieldBytes - 1 - i);
    // A length of 200 becomes 81 48 in two bytes and 80 80 81 48 in four.
    field[i] = static_cast<uint8_t>(((length >> shift) & 0x7F) | (i + 1 < fieldBytes ? 0x80 : 0));
  }
}

}  // namespace

int32_t BitstreamWriter::BeginLength(uint32_t fieldBytes, LengthMark* mark) {
  if (mark == nullptr || !IsLengthForm(fieldBytes) || !Fits(ReservedBytes(fieldBytes))) return Fail();
  mark->fieldPos = bytePos_;
  mark->fieldBytes = fieldBytes;
  bytePos_ += ReservedBytes(fieldBytes);
  bitPos_ = 0;
  return 0;
}

int32_t BitstreamWriter::EndLength(const LengthMark& mark) {
  if (error_) return kOverflow;
  if (!IsLengthForm(mark.fieldBytes)) return Fail();
  const uint64_t bodyStart = static_cast<uint64_t>(mark.fieldPos) + ReservedBytes(mark.fieldBytes);
  if (bodyStart > bytePos_) return Fail();
  // Only whole bytes count, so the body must end on a byte boundary.
  const uint32_t length = bytePos_ - static_cast<uint32_t>(bodyStart);
  if (mark.fieldBytes == 1) {
    if (length > 0x7F) return Fail();
    buffer_[mark.fieldPos] = static_cast<uint8_t>(length);
    return 0;
  }
  if (length > 0x0FFFFFFF) return Fail();
  uint32_t fieldBytes = mark.fieldBytes;
  if (fieldBytes == kExpandableLength) {
    fieldBytes = length < (1u << 7) ? 1 : length < (1u << 14) ? 2 : length < (1u << 21) ? 3 : 4;
    const uint32_t growth = fieldBytes - 1;
    if (!Fits(growth)) return Fail();
    // The ranges overlap, hence memmove. A 200-byte body needs a two-byte field and moves up by
    // one.
    std::memmove(buffer_ + bodyStart + growth, buffer_ + bodyStart, length);
    bytePos_ += growth;
  }
  PutExpandable(buffer_ + mark.fieldPos, fieldBytes, length);
  return 0;
}

}  // namespace SPL
