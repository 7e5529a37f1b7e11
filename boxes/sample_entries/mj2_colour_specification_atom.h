// The colour specification box 'colr' of a Motion JPEG 2000 sample entry's 'jp2h': method,
// precedence, approximation, then an enumerated colour space (method 1) or one byte.
#pragma once

#include "boxes/core/base_atom.h"

namespace mp4box {

class CMJ2ColourSpecificationAtom : public CMP4BaseAtom {
 public:
  static constexpr uint8_t kEnumeratedMethod = 1;

  explicit CMJ2ColourSpecificationAtom(const MP4TreeContext* context) : CMP4BaseAtom(context, FourCC("colr")) {}
  // The payload after the header; kOverrun when the box is shorter than its fields.
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  uint8_t method = kEnumeratedMethod;
  uint8_t precedence = 0;
  uint8_t approximation = 0;
  uint32_t enumeratedColourSpace = 18;  // sYCC
  uint8_t methodByte = 0;               // written instead of the colour space for other methods
};

}  // namespace mp4box
