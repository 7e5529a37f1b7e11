// The QuickTime base media information box 'gmin' of a timecode track's 'gmhd'.
#pragma once

#include <cstdint>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CGraphicMediaInfoHeader : public CMP4FullAtom {
 public:
  explicit CGraphicMediaInfoHeader(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("gmin")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  uint16_t graphicsMode = 0x0040;
  uint16_t opColor[3] = {0x8000, 0x8000, 0x8000};
  uint16_t balance = 0;
};

}  // namespace mp4box
