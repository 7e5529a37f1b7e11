// Times of MPEG-4 visual VOPs: a counter that wraps is unwrapped by MPEG4TimeState, and
// MPEG4VopClock follows the modulo time base of ISO/IEC 14496-2 6.3.5, which gives each VOP its
// whole seconds.
#pragma once

#include <cstdint>

#include "spl/mpeg4/vop.h"

namespace SPL_MPEG4 {

class MPEG4TimeState {
 public:
  static constexpr int64_t kNone = INT64_MAX;

  MPEG4TimeState() { Reset(); }
  virtual ~MPEG4TimeState() = default;

  void Reset();
  // The value on a continuous scale: a jump of more than period / 2 is taken as a wrap.
  int64_t Unwrap(int32_t value, int32_t period);
  int64_t Current() const { return current_; }

 private:
  int64_t last_ = kNone;
  int64_t offset_ = 0;
  int64_t current_ = kNone;
};

class MPEG4VopClock {
 public:
  void Reset() { *this = MPEG4VopClock(); }
  // A group of VOPs' time code sets the time base of the VOPs that follow it.
  void SetTimeCode(uint32_t seconds) { timeBase_ = seconds; }
  // The VOP's time in 100-ns units, for VOPs in decode order. I-, P- and S-VOPs count their
  // seconds from the previous reference VOP's time base, B-VOPs from the one before it (the
  // previous reference in display order).
  int64_t Time(const MPEG4HdrVidObjPlane& vop, uint32_t resolution);

 private:
  uint64_t timeBase_ = 0;
  uint64_t lastTimeBase_ = 0;
};

}  // namespace SPL_MPEG4
