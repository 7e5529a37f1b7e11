#include "spl/bitstream_writer.h"

#include <cstring>

namespace SPL {

int32_t BitstreamWriter::Init(uint8_t* buffer, uint32_t size) {
  buffer_ = buffer;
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
  if (!Fits(2)) return Fail();
  PutByte(static_cast<uint8_t>(v >> 8));
  return PutByte(static_cast<uint8_t>(v));
}

int32_t BitstreamWriter::PutBits(uint64_t v, uint8_t n) {
  if (n > 64 || !Fits((bitPos_ + n + 7) / 8)) return Fail();
  while (n > 0) {
    // Fill the rest of the current byte in one step.
    const uint32_t room = 8 - bitPos_;
    const uint32_t take = n < room ? n : room;
    const uint32_t bits = static_cast<uint32_t>((v >> (n - take)) & ((1u << take) - 1));
    const uint32_t shift = room - take;
    const uint8_t mask = static_cast<uint8_t>(((1u << take) - 1) << shift);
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

int32_t BitstreamWriter::BeginLength(uint32_t fieldBytes, LengthMark* mark) {
  if (mark == nullptr || (fieldBytes != 1 && fieldBytes != 4) || !Fits(fieldBytes)) return Fail();
  mark->fieldPos = bytePos_;
  mark->fieldBytes = fieldBytes;
  bytePos_ += fieldBytes;
  bitPos_ = 0;
  return 0;
}

int32_t BitstreamWriter::EndLength(const LengthMark& mark) {
  if (error_) return kOverflow;
  const uint64_t bodyStart = static_cast<uint64_t>(mark.fieldPos) + mark.fieldBytes;
  if ((mark.fieldBytes != 1 && mark.fieldBytes != 4) || bodyStart > bytePos_) return Fail();
  const uint32_t length = bytePos_ - static_cast<uint32_t>(bodyStart);
  uint8_t* field = buffer_ + mark.fieldPos;
  if (mark.fieldBytes == 1) {
    if (length > 0x7F) return Fail();
    field[0] = static_cast<uint8_t>(length);
    return 0;
  }
  if (length > 0x0FFFFFFF) return Fail();
  // Seven bits per byte, high groups first, the top bit marking that another byte follows.
  field[0] = static_cast<uint8_t>(0x80 | (length >> 21));
  field[1] = static_cast<uint8_t>(0x80 | ((length >> 14) & 0x7F));
  field[2] = static_cast<uint8_t>(0x80 | ((length >> 7) & 0x7F));
  field[3] = static_cast<uint8_t>(length & 0x7F);
  return 0;
}

}  // namespace SPL
