// The movie header box 'mvhd'.
#pragma once

#include <cstdint>

#include "boxes/movie/dated_header_atom.h"

namespace mp4box {

// The dates and the duration are left to the base class, which gets the timescale passed in.
class CMP4MovieHeaderAtom : public CMP4DatedHeaderAtom {
 public:
  explicit CMP4MovieHeaderAtom(const MP4TreeContext* context)
      : CMP4DatedHeaderAtom(context, FourCC("mvhd")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  uint32_t GetTimescale() const { return timescale_; }
  void SetTimescale(uint32_t timescale) { timescale_ = timescale; }
  uint32_t GetNextTrackID() const { return nextTrackId_; }
  void SetNextTrackID(uint32_t id) { nextTrackId_ = id; }

 private:
  // Ticks per second of the movie and track durations; while it is 0, FinishTracks computes
  // durations of 0.
  uint32_t timescale_ = 0;
  float rate_ = 1.0f;
  float volume_ = 1.0f;
  // Kept from reading so that writing returns the same words.
  uint32_t preDefined_[6] = {};
  uint32_t nextTrackId_ = 0;
};

}  // namespace mp4box
