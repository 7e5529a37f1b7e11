// The movie extends header 'mehd': the duration of the whole fragmented movie.
#pragma once

#include <cstdint>

#include "boxes/fragments/fragment_time_atom.h"

namespace mp4box {

// Written as version 1 from the start, so that filling in the duration at the end of the
// output never changes the size of the movie box written at its start. A version 0 box read
// from a file does not switch: that would grow its parent.
class CMovieExtendsHeaderAtom : public CFragmentTimeAtom {
 public:
  explicit CMovieExtendsHeaderAtom(const MP4TreeContext* context) : CFragmentTimeAtom(context, FourCC("mehd"), 1) {}

  uint64_t GetFragmentDuration() const { return value_; }
  void SetFragmentDuration(uint64_t duration) { value_ = duration; }
  // Duration in `timescale` units of a decode clock in 100-ns units, truncated, computed in
  // integers; kInvalid for a negative clock or a result beyond 64 bits.
  int32_t SetDurationFromClock(int64_t clock, uint32_t timescale);
};

}  // namespace mp4box
