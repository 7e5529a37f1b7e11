// The signature box 'jP  ' that opens a Motion JPEG 2000 file, before its file-type box:
// the twelve bytes 00 00 00 0C 6A 50 20 20 0D 0A 87 0A.
#pragma once

#include "boxes/core/base_atom.h"

namespace mp4box {

class CMJ2SignatureAtom : public CMP4BaseAtom {
 public:
  static constexpr uint32_t kSignature = 0x0D0A870A;

  explicit CMJ2SignatureAtom(const MP4TreeContext* context) : CMP4BaseAtom(context, 0x6A502020) {}
  int32_t Read(CMP4BaseStream&) override { return kOk; }
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
};

}  // namespace mp4box
