// The media data box 'mdat', written from the pieces of payload it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "boxes/core/atom_with_data.h"

namespace mp4box {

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
