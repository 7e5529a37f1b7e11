// The trick-play box 'trik' of a video track fragment: one byte per sample, its picture type
// in the top two bits and its dependency level in the low six.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CTrickPlayBox : public CMP4FullAtom {
 public:
  // Picture types: unknown, a random-access (IDR) picture, another intra picture, a
  // predicted (P or B) picture.
  static constexpr uint8_t kPictureUnknown = 0;
  static constexpr uint8_t kPictureSync = 1;
  static constexpr uint8_t kPictureIntra = 2;
  static constexpr uint8_t kPicturePredicted = 3;

  explicit CTrickPlayBox(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("trik")) {}
  // Takes the rest of the box as entries.
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  // Appends (picType << 6) | the low six bits of dependencyLevel; kNoMemory.
  int32_t AddEntry(uint8_t picType, uint8_t dependencyLevel);
  const std::vector<uint8_t>& GetEntries() const { return entries_; }

 private:
  std::vector<uint8_t> entries_;
};

}  // namespace mp4box
