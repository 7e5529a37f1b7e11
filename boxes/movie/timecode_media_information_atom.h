// The QuickTime timecode media information box 'tcmi': the text style a player shows the
// timecode in.
#pragma once

#include <cstdint>
#include <string>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CTimecodeMediaInformationAtom : public CMP4FullAtom {
 public:
  explicit CTimecodeMediaInformationAtom(const MP4TreeContext* context)
      : CMP4FullAtom(context, FourCC("tcmi")) {}
  // Takes the layout with and without the two reserved bytes after the text size.
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  uint16_t textFont = 12;
  uint16_t textFace = 0;
  uint16_t textSize = 12;
  uint8_t textColor[6] = {};
  uint8_t backgroundColor[6] = {0xFF, 0xFF, 0, 0, 0, 0};
  std::string fontName = "Lucida Grande";  // at most 255 bytes are written
};

}  // namespace mp4box
