// The track extends box 'trex': the defaults of one track's fragments.
#pragma once

#include <cstdint>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CTrackExtendsAtom : public CMP4FullAtom {
 public:
  explicit CTrackExtendsAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("trex")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  uint32_t GetTrackID() const { return trackId_; }
  void SetTrackID(uint32_t id) { trackId_ = id; }
  uint32_t GetDefaultSampleDescriptionIndex() const { return defaultSampleDescriptionIndex_; }
  void SetDefaultSampleDescriptionIndex(uint32_t index) { defaultSampleDescriptionIndex_ = index; }
  // Only read: the fragments rely on these staying 0, since a zero default is never written
  // into a 'tfhd' (fragment_defaults.cpp).
  uint32_t GetDefaultSampleDuration() const { return defaultSampleDuration_; }
  uint32_t GetDefaultSampleSize() const { return defaultSampleSize_; }
  uint32_t GetDefaultSampleFlags() const { return defaultSampleFlags_; }

 private:
  uint32_t trackId_ = 0;
  uint32_t defaultSampleDescriptionIndex_ = 1;
  uint32_t defaultSampleDuration_ = 0;
  uint32_t defaultSampleSize_ = 0;
  uint32_t defaultSampleFlags_ = 0;
};

}  // namespace mp4box
