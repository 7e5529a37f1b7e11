// The file type box 'ftyp': major brand, minor version and compatible brands.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CMP4FileTypeAtom : public CMP4BaseAtom {
 public:
  explicit CMP4FileTypeAtom(const MP4TreeContext* context) : CMP4BaseAtom(context, FourCC("ftyp")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  void SetMajorBrand(uint32_t brand) { majorBrand_ = brand; }
  void SetMinorVersion(uint32_t version) { minorVersion_ = version; }
  int32_t AddCompatibleBrand(uint32_t brand);
  uint32_t GetMajorBrand() const { return majorBrand_; }
  size_t GetCompatibleBrandCount() const { return brands_.size(); }

 private:
  uint32_t majorBrand_ = 0;
  uint32_t minorVersion_ = 0;
  std::vector<uint32_t> brands_;
};

}  // namespace mp4box
