// The media information header ('vmhd', 'smhd', 'sthd', 'gmhd', 'nmhd'), whose type follows
// the handler.
#pragma once

#include <cstdint>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CMP4MediaInformationHeaderAtom : public CMP4FullAtom {
 public:
  explicit CMP4MediaInformationHeaderAtom(const MP4TreeContext* context)
      : CMP4FullAtom(context, FourCC("vmhd"), 0, 1) {}
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  // 'vide' → 'vmhd', 'soun' → 'smhd' (flags 0), 'subt' → 'sthd', 'tmcd' → 'gmhd'; any other code
  // becomes the box type itself.
  int32_t SetHandlerType(uint32_t handlerType);

 private:
  uint64_t PayloadSize() const;
};

}  // namespace mp4box
