// Boxes whose payload is opaque to the tree: an unknown box (skipped when reading), 'free'
// (zero bytes) and 'mdat' (the media data, written from the pieces it holds).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CMP4AtomWithData : public CMP4BaseAtom {
 public:
  using CMP4BaseAtom::CMP4BaseAtom;
  // Reading skips the payload.
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  uint64_t GetDataSize() const { return dataSize_; }
  // Sets the payload length; `large` selects the 64-bit size field.
  void SetDataSize(uint64_t length, bool large) {
    dataSize_ = length;
    if (large) SetLargeSize();
  }

 protected:
  uint64_t dataSize_ = 0;
};

// A box of a type no container handles; only read (skipped), never written.
class CMP4UnknownAtom : public CMP4AtomWithData {
 public:
  explicit CMP4UnknownAtom(const MP4TreeContext* context) : CMP4AtomWithData(context, 0) {}
};

class CMP4FreeSpaceAtom : public CMP4AtomWithData {
 public:
  explicit CMP4FreeSpaceAtom(const MP4TreeContext* context)
      : CMP4AtomWithData(context, FourCC("free")) {}
  int32_t Write(CMP4BaseStream& stream) override;
};

class CMP4MediaDataAtom : public CMP4AtomWithData {
 public:
  explicit CMP4MediaDataAtom(const MP4TreeContext* context)
      : CMP4AtomWithData(context, FourCC("mdat")) {}
  // Appends a piece of payload; the box owns it from now on. kNoMemory when it cannot be kept
  // (the piece is released).
  int32_t AddData(std::unique_ptr<uint8_t[]> data, uint64_t length);
  // Header and every piece in order; the pieces must make up the payload length.
  int32_t Write(CMP4BaseStream& stream) override;
  uint64_t GetPayloadOffset() const { return payloadOffset_; }
  void SetPayloadOffset(uint64_t offset) { payloadOffset_ = offset; }

 private:
  struct Piece {
    std::unique_ptr<uint8_t[]> data;
    uint64_t length;
  };
  std::vector<Piece> pieces_;
  uint64_t payloadOffset_ = 0;
};

}  // namespace mp4box
