// The protection system specific header 'pssh' in the movie box: which protection system
// the file is encrypted for (an all-zero ID names none) and that system's own data.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CProtectionSysSpecHeaderAtom : public CMP4FullAtom {
 public:
  explicit CProtectionSysSpecHeaderAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("pssh")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  // Nothing for a null pointer.
  void SetSystemID(const uint8_t* id);
  // Replaces the data with a copy; nothing for a null pointer or length 0.
  int32_t SetData(const uint8_t* data, uint32_t length);
  const uint8_t* GetSystemID() const { return systemID_; }
  const std::vector<uint8_t>& GetData() const { return data_; }

 private:
  uint8_t systemID_[16] = {};
  std::vector<uint8_t> data_;
};

}  // namespace mp4box
