// The sample auxiliary information offsets 'saio' of a track fragment: where the sample
// encryption entries start, counted from the start of the 'moof'. 32-bit offsets in
// version 0, 64-bit in version 1.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/protection/aux_info_atom.h"

namespace mp4box {

class CSampleAuxiliaryInformationOffsetsAtom : public CAuxInfoAtom {
 public:
  explicit CSampleAuxiliaryInformationOffsetsAtom(const MP4TreeContext* context)
      : CAuxInfoAtom(context, FourCC("saio")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  int32_t AddOffset(uint64_t offset);
  // kNoChunk when index is not below the number of offsets; an offset beyond 32 bits moves
  // the box to version 1.
  int32_t SetOffset(uint32_t index, uint64_t value);
  const std::vector<uint64_t>& GetOffsets() const { return offsets_; }

 private:
  std::vector<uint64_t> offsets_;
};

}  // namespace mp4box
