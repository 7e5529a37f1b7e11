// The free space box 'free': a payload of zero bytes.
#pragma once

#include "boxes/core/atom_with_data.h"

namespace mp4box {

class CMP4FreeSpaceAtom : public CMP4AtomWithData {
 public:
  explicit CMP4FreeSpaceAtom(const MP4TreeContext* context)
      : CMP4AtomWithData(context, FourCC("free")) {}
  int32_t Write(CMP4BaseStream& stream) override;
};

}  // namespace mp4box
