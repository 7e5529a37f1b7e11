// The original format 'frma' of a protected sample entry: the entry type before encryption
// renamed it ('avc1' under 'encv', 'mp4a' under 'enca').
#pragma once

#include <cstdint>

#include "boxes/core/base_atom.h"

namespace mp4box {

class COriginalFormatAtom : public CMP4BaseAtom {
 public:
  explicit COriginalFormatAtom(const MP4TreeContext* context) : CMP4BaseAtom(context, FourCC("frma")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  int32_t SetDataFormat(uint32_t code) {
    dataFormat_ = code;
    return kOk;
  }
  uint32_t GetDataFormat() const { return dataFormat_; }

 private:
  uint32_t dataFormat_ = 0;
};

}  // namespace mp4box
