// The base of the boxes whose payload is opaque to the tree: a payload length, skipped when
// reading.
#pragma once

#include <cstdint>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CMP4AtomWithData : public CMP4BaseAtom {
 public:
  using CMP4BaseAtom::CMP4BaseAtom;
  // Reading skips the payload.
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  uint64_t GetDataSize() const { return dataSize_; }
  // Sets the payload length; `large` selects the 64-bit size field.
  void SetDataSize(uint64_t length, bool large) {
    dataSize_ = length;
    if (large) SetLargeSize();
  }

 protected:
  uint64_t dataSize_ = 0;
};

}  // namespace mp4box
