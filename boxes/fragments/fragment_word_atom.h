// The base of the fragment boxes that hold a single 32-bit word.
#pragma once

#include <cstdint>

#include "boxes/core/base_atom.h"

namespace mp4box {

// A full box whose payload is one 32-bit value ('mfhd', 'mfro').
class CFragmentWordAtom : public CMP4FullAtom {
 public:
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

 protected:
  CFragmentWordAtom(const MP4TreeContext* context, uint32_t type) : CMP4FullAtom(context, type) {}
  uint32_t value_ = 0;
};

}  // namespace mp4box
