// The track fragment header 'tfhd': the track of a track fragment and the defaults its runs
// rely on.
#pragma once

#include <cstdint>

#include "boxes/core/base_atom.h"
#include "boxes/fragments/fragment_flags.h"

namespace mp4box {

// The optional fields are written when their flag is set; each setter sets its flag.
class CTrackFragmentHeaderAtom : public CMP4FullAtom {
 public:
  explicit CTrackFragmentHeaderAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("tfhd")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  uint32_t GetTrackID() const { return trackId_; }
  void SetTrackID(uint32_t id) { trackId_ = id; }
  void SetBaseDataOffset(uint64_t offset);
  void SetSampleDescriptionIndex(uint32_t index);
  void SetDefaultSampleDuration(uint32_t duration);
  void SetDefaultSampleSize(uint32_t size);
  void SetDefaultSampleFlags(uint32_t flags);
  // Drops the three sample defaults (their flags); the defaults pass starts from here.
  void ClearSampleDefaults() { flags_ &= ~(kTfhdDefaultDuration | kTfhdDefaultSize | kTfhdDefaultFlags); }

  uint64_t GetBaseDataOffset() const { return baseDataOffset_; }
  uint32_t GetSampleDescriptionIndex() const { return sampleDescriptionIndex_; }
  uint32_t GetDefaultSampleDuration() const { return defaultSampleDuration_; }
  uint32_t GetDefaultSampleSize() const { return defaultSampleSize_; }
  uint32_t GetDefaultSampleFlags() const { return defaultSampleFlags_; }

 private:
  // Calls fn(flag, field) for the optional 32-bit fields in file order.
  template <class Fn>
  void ForEachOptionalWord(Fn fn);

  uint32_t trackId_ = 0;
  uint64_t baseDataOffset_ = 0;
  uint32_t sampleDescriptionIndex_ = 0;
  uint32_t defaultSampleDuration_ = 0;
  uint32_t defaultSampleSize_ = 0;
  uint32_t defaultSampleFlags_ = 0;
};

}  // namespace mp4box
