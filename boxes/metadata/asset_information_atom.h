// The asset information box 'ainf' of DECE files: the media profile and the asset's APID.
#pragma once

#include <cstdint>
#include <string>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CAssetInformationAtom : public CMP4FullAtom {
 public:
  explicit CAssetInformationAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("ainf")) {}
  // Reads the profile only.
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  uint32_t GetProfileVersion() const { return profileVersion_; }
  void SetProfileVersion(uint32_t profile) { profileVersion_ = profile; }
  const std::string& GetApid() const { return apid_; }
  // Replaces the APID text (written with a terminating zero byte); kNoMemory.
  int32_t SetApid(const uint8_t* text, size_t length);

 private:
  uint32_t profileVersion_ = 0;
  std::string apid_;
};

}  // namespace mp4box
