// The image header box 'ihdr' of a Motion JPEG 2000 sample entry's 'jp2h': picture height
// and width, component count and depth, compression type and the two flags.
#pragma once

#include "boxes/core/base_atom.h"

namespace mp4box {

class CMJ2ImageHeaderAtom : public CMP4BaseAtom {
 public:
  explicit CMJ2ImageHeaderAtom(const MP4TreeContext* context) : CMP4BaseAtom(context, FourCC("ihdr")) {}
  // The payload after the header; kOverrun when the box is shorter than its fields.
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  uint32_t height = 0;
  uint32_t width = 0;
  uint16_t numComponents = 3;
  uint8_t bitsPerComponent = 7;  // 8 bits, unsigned
  uint8_t compressionType = 7;   // JPEG 2000
  uint8_t unknownColourspace = 0;
  uint8_t intellectualProperty = 0;
};

}  // namespace mp4box
