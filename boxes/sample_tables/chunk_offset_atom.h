// The chunk offset box: the file offset of every chunk, in 32-bit ('stco') or 64-bit ('co64')
// entries.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

// 'stco' or 'co64': the type decides the entry width.
class CMP4ChunkOffsetAtom : public CMP4FullAtom {
 public:
  explicit CMP4ChunkOffsetAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("stco")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  // kInvalid for an 'stco' holding an offset beyond 32 bits.
  int32_t CalculateSize() override;
  int32_t AddOffset(uint64_t offset);
  void SetLargeOffsets(bool large) { type_ = large ? FourCC("co64") : FourCC("stco"); }
  bool HasLargeOffsets() const { return type_ == FourCC("co64"); }
  // Adds `delta` to every offset; switches to 'co64' for good when one reaches 0xFFFFFFFF.
  int32_t ShiftOffsets(uint64_t delta);
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(offsets_.size()); }
  uint64_t GetOffset(uint32_t index) const { return index < offsets_.size() ? offsets_[index] : 0; }
  void Reset() {
    offsets_.clear();
    largest_ = 0;
  }

 private:
  std::vector<uint64_t> offsets_;
  uint64_t largest_ = 0;
};

}  // namespace mp4box
