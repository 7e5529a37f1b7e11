// The base of the movie, track and media headers ('mvhd', 'tkhd', 'mdhd'): their dates and
// duration.
#pragma once

#include <cstdint>

#include "boxes/core/base_atom.h"

namespace mp4box {

// A header with creation and modification times and a duration, whose version decides whether
// they are written as 32-bit or 64-bit fields. The version switches to 1 for good when a value
// does not fit 32 bits.
class CMP4DatedHeaderAtom : public CMP4FullAtom {
 public:
  CMP4DatedHeaderAtom(const MP4TreeContext* context, uint32_t type);
  // A duration of 0xFFFFFFFF or more switches the box to version 1.
  void SetDuration(uint64_t duration);
  uint64_t GetDuration() const { return duration_; }
  uint64_t GetCreationTime() const { return creationTime_; }

 protected:
  // Times and duration around one 32-bit `middle` field (timescale, or track ID and a reserved
  // word when `reservedAfterMiddle`).
  void ReadDates(BoxReader& reader, uint32_t& middle, bool reservedAfterMiddle);
  void WriteDates(BoxWriter& writer, uint32_t middle, bool reservedAfterMiddle) const;
  // Picks the version, then adds the size of the dated fields.
  int32_t AddDatesSize(bool reservedAfterMiddle);

  uint64_t creationTime_;
  uint64_t modificationTime_;
  uint64_t duration_ = 0;
};

}  // namespace mp4box
