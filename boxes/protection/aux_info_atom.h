// The base of 'saiz' and 'saio': the auxiliary information type and its parameter, present
// when flag 1 is set.
#pragma once

#include <cstdint>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CAuxInfoAtom : public CMP4FullAtom {
 public:
  // Sets both and flag 1.
  int32_t SetAuxInfoType(uint32_t type, uint32_t parameter) {
    auxInfoType_ = type;
    auxInfoTypeParameter_ = parameter;
    flags_ |= 1;
    return kOk;
  }
  uint32_t GetAuxInfoType() const { return auxInfoType_; }
  uint32_t GetAuxInfoTypeParameter() const { return auxInfoTypeParameter_; }

 protected:
  using CMP4FullAtom::CMP4FullAtom;
  bool HasType() const { return (flags_ & 1) != 0; }
  void ReadType(BoxReader& reader) {
    if (!HasType()) return;
    reader.U32(auxInfoType_);
    reader.U32(auxInfoTypeParameter_);
  }
  void WriteType(BoxWriter& writer) const {
    if (!HasType()) return;
    writer.U32(auxInfoType_);
    writer.U32(auxInfoTypeParameter_);
  }

 private:
  uint32_t auxInfoType_ = 0;
  uint32_t auxInfoTypeParameter_ = 0;
};

}  // namespace mp4box
