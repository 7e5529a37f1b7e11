// The movie extends header 'mehd': the duration of the whole fragmented movie.
#pragma once

#include <cstdint>

#include "boxes/core/base_atom.h"

namespace mp4box {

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

}  // namespace mp4box
