// The scheme type 'schm' of a protected sample entry: 'cenc' version 1.0 for Common
// Encryption, with an optional URI (flag 1).
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CSchemeTypeAtom : public CMP4FullAtom {
 public:
  explicit CSchemeTypeAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("schm")) {}
  // The rest of a box with flags 1 is its URI, kept as stored.
  int32_t Read(CMP4BaseStream& stream) override;
  // A URI held is written whatever the flags.
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  void SetSchemeType(uint32_t type) { schemeType_ = type; }
  void SetSchemeVersion(uint32_t version) { schemeVersion_ = version; }
  uint32_t GetSchemeType() const { return schemeType_; }
  uint32_t GetSchemeVersion() const { return schemeVersion_; }
  const std::vector<uint8_t>& GetSchemeURI() const { return schemeURI_; }

 private:
  uint32_t schemeType_ = 0;
  uint32_t schemeVersion_ = 0;
  std::vector<uint8_t> schemeURI_;
};

}  // namespace mp4box
