/*
 * Reads, sizes and writes the header that boxes share, and gives subclasses checked size
 * arithmetic. Reading takes two steps: a header object reads the header, then the concrete box
 * adopts it and goes on from the same counts. Writing begins in WriteHeader, which calls the
 * virtual CalculateSize so that the size field is settled before any payload goes out. bytesRead_
 * and bytesWritten_ count the header too, so they can be compared with size_.
 */
#include "boxes/core/base_atom.h"

#include <cstring>

namespace mp4box {

namespace {
constexpr uint64_t kMaxSize32 = 0xFFFFFFFFu;
}

void BoxWriter::Box(CMP4BaseAtom& box) {
  if (status_ < 0) return;
  int32_t status = box.Write(stream_);
  Put(status, box.GetSize());
}

void CMP4BaseAtom::TypeToText(uint32_t code, char text[5]) {
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    text[i] = (c >= 0x20 && c < 0x7F) ? c : '.';
  }
  text[4] = '\0';
}

// Null or short text is padded with zero bytes: "ab" gives 0x61620000.
uint32_t CMP4BaseAtom::TextToType(const char* text) {
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = text && text[i] ? static_cast<uint8_t>(text[i]) : 0;
    code = (code << 8) | c;
    if (c == 0) text = nullptr;  // stop at the terminator; the rest is zero
  }
  return code;
}

void CMP4BaseAtom::SetUserType(const uint8_t userType[16]) { std::memcpy(userType_, userType, 16); }

uint64_t CMP4BaseAtom::GetHeaderSize() const {
  return 8 + (largeSize_ ? 8 : 0) + (type_ == kUuidType ? 16 : 0);
}

// The counts must come along: Reader() starts from bytesRead_ and stops at size_, so the payload
// read resumes right after the header.
void CMP4BaseAtom::AdoptHeader(const CMP4BaseAtom& header) {
  type_ = header.type_;
  std::memcpy(userType_, header.userType_, 16);
  size_ = header.size_;
  largeSize_ = header.largeSize_;
  extendsToEnd_ = header.extendsToEnd_;
  bytesRead_ = header.bytesRead_;
  bytesWritten_ = header.bytesWritten_;
  fileOffset_ = header.fileOffset_;
}

// Field order of ISO/IEC 14496-12: size, type, 64-bit size, user type.
int32_t CMP4BaseAtom::Read(CMP4BaseStream& stream) {
  fileOffset_ = stream.GetPosition() + static_cast<uint64_t>(stream.GetBaseOffset());
  bytesRead_ = 0;
  uint32_t size32 = 0;
  int32_t status = stream.ReadU32(&size32);
  if (status != kOk) return status;
  status = stream.ReadU32(&type_);
  if (status != kOk) return status;
  bytesRead_ = 8;
  largeSize_ = size32 == 1;
  extendsToEnd_ = size32 == 0;
  uint64_t size = size32;
  if (largeSize_) {
    status = stream.ReadU64(&size);
    if (status != kOk) return status;
    bytesRead_ += 8;
    if (size == 0) {
      if (stream.GetRemaining() == 0) return kInvalid;
      extendsToEnd_ = true;
    }
  }
  if (type_ == kUuidType) {
    status = stream.ReadBytes(userType_, 16);
    if (status != kOk) return status;
    bytesRead_ += 16;
  }
  // Settled only after the user type is read, so that bytesRead_ covers the whole header.
  if (extendsToEnd_) size = bytesRead_ + stream.GetRemaining();
  // The first test keeps the subtraction from wrapping: a size field of 7 fails it, as 8 bytes
  // have been read by then.
  if (size < bytesRead_ || size - bytesRead_ > stream.GetRemaining()) return kOverrun;
  size_ = size;
  return kOk;
}

int32_t CMP4BaseAtom::ReadChildHeader(CMP4BaseStream& stream, uint64_t room, CMP4BaseAtom& header) {
  int32_t status = header.Read(stream);
  if (status != kOk) return status;
  // Unlike a box read directly with Read, a child may not extend to the end of the stream.
  if (header.extendsToEnd_ || header.size_ > room) return kOverrun;
  return kOk;
}

int32_t CMP4BaseAtom::SkipToChildEnd(CMP4BaseStream& stream, uint64_t start, uint64_t size) {
  const uint64_t consumed = stream.GetPosition() - start;
  if (consumed > size) return kOverrun;
  int32_t status = stream.Skip(size - consumed);
  return status == kEndOfData ? kOverrun : status;
}

int32_t CMP4BaseAtom::CalculateSize() {
  size_ = GetHeaderSize();
  return kOk;
}

int32_t CMP4BaseAtom::AddToSize(uint64_t bytes) {
  // Tested before adding, because a wrapped sum would look like a small, valid size.
  if (bytes > UINT64_MAX - size_) return kInvalid;
  size_ += bytes;
  if (!largeSize_ && size_ > kMaxSize32) return kInvalid;
  return kOk;
}

int32_t CMP4BaseAtom::WriteHeader(CMP4BaseStream& stream) {
  bytesWritten_ = 0;
  int32_t status = CalculateSize();
  if (status < 0) return status;
  BoxWriter writer(stream, bytesWritten_, kOk);
  writer.U32(largeSize_ ? 1u : static_cast<uint32_t>(size_));
  writer.U32(type_);
  if (largeSize_) writer.U64(size_);
  if (type_ == kUuidType) writer.Bytes(userType_, 16);
  return writer.Status();
}

void CMP4FullAtom::ReadVersionAndFlags(BoxReader& reader) {
  reader.U8(version_);
  reader.U24(flags_);
}

int32_t CMP4FullAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  return reader.Finish();
}

BoxWriter CMP4FullAtom::WriteFullHeader(CMP4BaseStream& stream) {
  // WriteHeader runs while the argument is built: it restarts bytesWritten_ and counts the header.
  // The writer holds that counter by reference, so version and flags add to it, giving 8 + 4 = 12
  // for a box with a 32-bit size and no user type.
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  writer.U8(version_);
  writer.U24(flags_);
  return writer;
}

int32_t CMP4FullAtom::Write(CMP4BaseStream& stream) { return FinishWrite(WriteFullHeader(stream)); }

int32_t CMP4FullAtom::CalculateSize() {
  int32_t status = CMP4BaseAtom::CalculateSize();
  return status < 0 ? status : AddToSize(4);
}

}  // namespace mp4box
