// The initial object descriptor box 'iods'.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

// 'iods' holding an MP4_IOD descriptor (ISO/IEC 14496-1): object descriptor ID 1, the five
// profile-level indications and one ES_ID_Inc per track, in ascending ID order.
class CMP4ObjectDescriptorAtom : public CMP4FullAtom {
 public:
  explicit CMP4ObjectDescriptorAtom(const MP4TreeContext* context)
      : CMP4FullAtom(context, FourCC("iods")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  int32_t AddTrackID(uint32_t trackId);
  void RemoveTrackID(uint32_t trackId);
  uint8_t GetAudioProfileLevel() const { return profileLevels_[2]; }
  uint8_t GetVisualProfileLevel() const { return profileLevels_[3]; }
  void SetProfileLevel(size_t index, uint8_t value) {
    if (index < 5) profileLevels_[index] = value;
  }

 private:
  uint64_t DescriptorLength() const { return 7 + 6 * uint64_t(esIds_.size()); }

  uint8_t profileLevels_[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // OD, scene, audio, visual, graphics
  std::vector<uint32_t> esIds_;                                // kept sorted
};

}  // namespace mp4box
