// Root of the box family: header fields, the size rules and the payload reading and writing
// conventions every box follows. A box is sized bottom-up (CalculateSize), then written
// top-down into a buffer of exactly that size (Write); reading starts after the header that a
// container read for the box (Read).
#pragma once

#include <cstdint>

#include "boxes/core/base_stream.h"
#include "boxes/core/box_status.h"
#include "boxes/core/tree_context.h"

namespace mp4box {

// Writes fields of one box and counts them; after the first failure every call does nothing,
// so a run of field writes reports the first failure.
class BoxWriter {
 public:
  BoxWriter(CMP4BaseStream& stream, uint64_t& counter, int32_t status)
      : stream_(stream), counter_(counter), status_(status) {}
  void U8(uint8_t v) { Put(stream_.WriteU8(v), 1); }
  void U16(uint16_t v) { Put(stream_.WriteU16(v), 2); }
  void U24(uint32_t v) { Put(stream_.WriteU24(v), 3); }
  void U32(uint32_t v) { Put(stream_.WriteU32(v), 4); }
  void U64(uint64_t v) { Put(stream_.WriteU64(v), 8); }
  void Fixed8_8(float v) { Put(stream_.WriteFixed8_8(v), 2); }
  void Fixed16_16(float v) { Put(stream_.WriteFixed16_16(v), 4); }
  void Bytes(const uint8_t* data, uint64_t n) { Put(Ok() ? stream_.WriteBytes(data, n) : 0, n); }
  void Zeros(uint64_t n) { Bytes(nullptr, n); }
  void U32Array(const uint32_t* v, size_t n) { Put(Ok() ? stream_.WriteU32Array(v, n) : 0, 4 * uint64_t(n)); }
  void U64Array(const uint64_t* v, size_t n) { Put(Ok() ? stream_.WriteU64Array(v, n) : 0, 8 * uint64_t(n)); }
  void U64AsU32Array(const uint64_t* v, size_t n) {
    Put(Ok() ? stream_.WriteU64ArrayAsU32(v, n) : 0, 4 * uint64_t(n));
  }
  // A whole child box, counted with its computed size.
  void Box(class CMP4BaseAtom& box);
  bool Ok() const { return status_ >= 0; }
  int32_t Status() const { return status_; }

 private:
  void Put(int32_t status, uint64_t width) {
    if (status_ < 0) return;
    if (status < 0) {
      status_ = status;
    } else {
      counter_ += width;
    }
  }
  CMP4BaseStream& stream_;
  uint64_t& counter_;
  int32_t status_;
};

// Reads fields of one box payload and counts them. A field that would run past the box's end
// is not read and gives kOverrun; after the first failure every call does nothing.
class BoxReader {
 public:
  BoxReader(CMP4BaseStream& stream, uint64_t& counter, uint64_t size, int32_t status)
      : stream_(stream), counter_(counter), size_(size), status_(status) {}
  void U8(uint8_t& v) { Take(1, [&] { return stream_.ReadU8(&v); }); }
  void U16(uint16_t& v) { Take(2, [&] { return stream_.ReadU16(&v); }); }
  void U24(uint32_t& v) { Take(3, [&] { return stream_.ReadU24(&v); }); }
  void U32(uint32_t& v) { Take(4, [&] { return stream_.ReadU32(&v); }); }
  void U64(uint64_t& v) { Take(8, [&] { return stream_.ReadU64(&v); }); }
  void Fixed8_8(float& v) { Take(2, [&] { return stream_.ReadFixed8_8(&v); }); }
  void Fixed16_16(float& v) { Take(4, [&] { return stream_.ReadFixed16_16(&v); }); }
  void Bytes(uint8_t* data, uint64_t n) { Take(n, [&] { return stream_.ReadBytes(data, n); }); }
  void Skip(uint64_t n) { Bytes(nullptr, n); }
  void U32Array(uint32_t* v, size_t n) { Take(4 * uint64_t(n), [&] { return stream_.ReadU32Array(v, n); }); }
  void U64Array(uint64_t* v, size_t n) { Take(8 * uint64_t(n), [&] { return stream_.ReadU64Array(v, n); }); }
  // Bytes of the payload not read yet.
  uint64_t Left() const { return size_ > counter_ ? size_ - counter_ : 0; }
  // True when `count` entries of `width` bytes fit in the rest of the payload; else the reader
  // fails with kOverrun. Checked before a table is allocated.
  bool Fits(uint64_t count, uint64_t width) {
    if (status_ >= 0 && count > Left() / width) status_ = kOverrun;
    return status_ >= 0;
  }
  void Fail(int32_t status) {
    if (status_ >= 0) status_ = status;
  }
  bool Ok() const { return status_ >= 0; }
  CMP4BaseStream& Stream() { return stream_; }
  // Consumes what is left of the payload; the status of the whole read.
  int32_t Finish() {
    Skip(Left());
    return status_;
  }

 private:
  template <class ReadFn>
  void Take(uint64_t width, ReadFn read) {
    if (status_ < 0) return;
    if (width > Left()) {
      status_ = kOverrun;
      return;
    }
    int32_t status = read();
    if (status != kOk) {
      status_ = status == kEndOfData ? kOverrun : status;
      return;
    }
    counter_ += width;
  }
  CMP4BaseStream& stream_;
  uint64_t& counter_;
  uint64_t size_;
  int32_t status_;
};

class CMP4BaseAtom {
 public:
  CMP4BaseAtom(const MP4TreeContext* context, uint32_t type) : context_(context), type_(type) {}
  virtual ~CMP4BaseAtom() = default;
  CMP4BaseAtom(const CMP4BaseAtom&) = delete;
  CMP4BaseAtom& operator=(const CMP4BaseAtom&) = delete;

  // Header read (the base form), or the payload after the header for every concrete box.
  virtual int32_t Read(CMP4BaseStream& stream);
  // Header write (the base form), or the whole box for every concrete box.
  virtual int32_t Write(CMP4BaseStream& stream) { return WriteHeader(stream); }
  // Computes the size of the whole box into GetSize().
  virtual int32_t CalculateSize();
  // Creates default content (containers create their default children).
  virtual int32_t Init() { return kOk; }

  // Writes the header alone, with the size the box computes for itself.
  int32_t WriteHeader(CMP4BaseStream& stream);

  static void TypeToText(uint32_t code, char text[5]);
  static uint32_t TextToType(const char* text);

  uint32_t GetType() const { return type_; }
  void SetType(uint32_t type) { type_ = type; }
  const uint8_t* GetUserType() const { return userType_; }
  void SetUserType(const uint8_t userType[16]);
  uint64_t GetSize() const { return size_; }
  // 8, plus 8 for the 64-bit size, plus 16 for a 'uuid' user type.
  uint64_t GetHeaderSize() const;
  bool IsLargeSize() const { return largeSize_; }
  void SetLargeSize(bool large = true) { largeSize_ = large; }
  uint64_t GetBytesRead() const { return bytesRead_; }
  uint64_t GetBytesWritten() const { return bytesWritten_; }
  uint64_t GetFileOffset() const { return fileOffset_; }
  void SetFileOffset(uint64_t offset) { fileOffset_ = offset; }
  const MP4TreeContext* Context() const { return context_; }

  // Takes over the header of a box just read, before the box reads its payload.
  void AdoptHeader(const CMP4BaseAtom& header);

  // Reads the header of a child that must fit in `room` bytes of its parent.
  static int32_t ReadChildHeader(CMP4BaseStream& stream, uint64_t room, CMP4BaseAtom& header);
  // Leaves the stream at the end of a child that started at `start` and has `size` bytes.
  static int32_t SkipToChildEnd(CMP4BaseStream& stream, uint64_t start, uint64_t size);

 protected:
  const mp4_box_settings& Settings() const { return *context_->settings; }
  // Adds payload bytes to the computed size; kInvalid when the size field cannot hold it.
  int32_t AddToSize(uint64_t bytes);
  // Payload writer and reader over this box's counters.
  BoxWriter Writer(CMP4BaseStream& stream, int32_t status) { return BoxWriter(stream, bytesWritten_, status); }
  BoxReader Reader(CMP4BaseStream& stream) { return BoxReader(stream, bytesRead_, size_, kOk); }
  // The end of every Write: the bytes written must be the computed size.
  int32_t FinishWrite(const BoxWriter& writer) const {
    if (!writer.Ok()) return writer.Status();
    return bytesWritten_ == size_ ? kOk : kSizeMismatch;
  }

  const MP4TreeContext* context_;
  uint32_t type_;
  uint8_t userType_[16] = {};
  uint64_t size_ = 0;
  bool largeSize_ = false;
  bool extendsToEnd_ = false;  // the header's size field was 0
  uint64_t bytesRead_ = 0;
  uint64_t bytesWritten_ = 0;
  uint64_t fileOffset_ = 0;
};

// A box with version and flags.
class CMP4FullAtom : public CMP4BaseAtom {
 public:
  CMP4FullAtom(const MP4TreeContext* context, uint32_t type, uint8_t version = 0, uint32_t flags = 0)
      : CMP4BaseAtom(context, type), version_(version), flags_(flags) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  uint8_t GetVersion() const { return version_; }
  void SetVersion(uint8_t version) { version_ = version; }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags & 0xFFFFFF; }

 protected:
  // Version and flags, for subclasses that read their payload with one reader.
  void ReadVersionAndFlags(BoxReader& reader);
  BoxWriter WriteFullHeader(CMP4BaseStream& stream);

  uint8_t version_;
  uint32_t flags_;
};

constexpr uint32_t kUuidType = FourCC("uuid");

// Largest value a 32-bit field holds; larger values need a box's 64-bit form.
constexpr uint64_t kMax32 = 0xFFFFFFFFu;

}  // namespace mp4box
