// The base location box 'bloc': where the content comes from and where it is bought, two
// fixed 256-byte texts, and 512 reserved bytes.
#pragma once

#include <cstdint>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CBaseLocationAtom : public CMP4FullAtom {
 public:
  static constexpr uint32_t kLocationSize = 256;
  explicit CBaseLocationAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("bloc")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  // The field becomes the text, zero-filled behind it; kNothingToDo (field kept) for a text
  // longer than the field, kNullArgument for a null text.
  int32_t SetBaseLocation(const uint8_t* text, uint32_t length);
  int32_t SetPurchaseLocation(const uint8_t* text, uint32_t length);
  const uint8_t* GetBaseLocation() const { return baseLocation_; }
  const uint8_t* GetPurchaseLocation() const { return purchaseLocation_; }

 private:
  uint8_t baseLocation_[kLocationSize] = {};
  uint8_t purchaseLocation_[kLocationSize] = {};
};

}  // namespace mp4box
