// The base of the fragment boxes that hold a single time or duration.
#pragma once

#include <cstdint>

#include "boxes/core/base_atom.h"

namespace mp4box {

// A full box whose payload is one value, 32 bits in version 0 and 64 bits in version 1
// ('mehd', 'tfdt').
class CFragmentTimeAtom : public CMP4FullAtom {
 public:
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  // kInvalid for a version 0 box whose value needs 64 bits.
  int32_t CalculateSize() override;

 protected:
  CFragmentTimeAtom(const MP4TreeContext* context, uint32_t type, uint8_t version)
      : CMP4FullAtom(context, type, version) {}
  uint64_t value_ = 0;
};

}  // namespace mp4box
