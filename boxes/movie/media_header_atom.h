// The media header box 'mdhd'.
#pragma once

#include <cstdint>

#include "boxes/movie/dated_header_atom.h"

namespace mp4box {

class CMP4MediaHeaderAtom : public CMP4DatedHeaderAtom {
 public:
  explicit CMP4MediaHeaderAtom(const MP4TreeContext* context)
      : CMP4DatedHeaderAtom(context, FourCC("mdhd")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  uint32_t GetTimescale() const { return timescale_; }
  void SetTimescale(uint32_t timescale) { timescale_ = timescale; }
  uint16_t GetLanguage() const { return language_; }
  void SetLanguage(uint16_t language) { language_ = language; }

 private:
  uint32_t timescale_ = 0;
  uint16_t language_ = 0x15C7;  // "eng"
};

}  // namespace mp4box
