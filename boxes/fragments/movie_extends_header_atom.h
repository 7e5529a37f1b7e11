// The movie-extends box 'mvex' of fragmented output with its header 'mehd' (the duration of the
// whole fragmented movie) and one 'trex' per track (the defaults of the track's fragments).
#pragma once

#include <cstdint>

#include "boxes/core/container_atom.h"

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

// Written as version 1 from the start, so that filling in the duration at the end of the
// output never changes the size of the movie box written at its start.
class CMovieExtendsHeaderAtom : public CMP4FullAtom {
 public:
  explicit CMovieExtendsHeaderAtom(const MP4TreeContext* context)
      : CMP4FullAtom(context, FourCC("mehd"), 1) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  uint64_t GetFragmentDuration() const { return fragmentDuration_; }
  void SetFragmentDuration(uint64_t duration) { fragmentDuration_ = duration; }
  // Duration in `timescale` units of a decode clock in 100-ns units, truncated, computed in
  // integers; kInvalid for a negative clock or a result beyond 64 bits.
  int32_t SetDurationFromClock(int64_t clock, uint32_t timescale);

 private:
  uint64_t fragmentDuration_ = 0;
};

class CMovieExtendsAtom : public CMP4ContainerAtom {
 public:
  explicit CMovieExtendsAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("mvex")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;

  // The header, placed first; a header already there is replaced.
  int32_t AddMovieExtendsHeader(CMovieExtendsHeaderAtom** header);
  // A 'trex' for `trackId`, appended.
  int32_t AddTrackExtends(uint32_t trackId, CTrackExtendsAtom** trackExtends);
  CMovieExtendsHeaderAtom* GetMovieExtendsHeader() const { return header_; }
  // The 'trex' of `trackId`, or null.
  CTrackExtendsAtom* FindTrackExtends(uint32_t trackId) const;

 private:
  CMovieExtendsHeaderAtom* header_ = nullptr;
};

}  // namespace mp4box
