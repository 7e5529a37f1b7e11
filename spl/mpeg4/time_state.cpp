#include "spl/mpeg4/time_state.h"

#include <cstdlib>

namespace SPL_MPEG4 {

namespace {
constexpr int64_t kSecond = 10000000;  // 100-ns units
}  // namespace

void MPEG4TimeState::Reset() {
  last_ = kNone;
  offset_ = 0;
  current_ = kNone;
}

int64_t MPEG4TimeState::Unwrap(int32_t value, int32_t period) {
  const int64_t v = value;
  if (last_ == kNone) last_ = v;
  if (std::llabs(v - last_) > period / 2) offset_ += v < last_ ? period : -int64_t{period};
  last_ = v;
  current_ = offset_ + v;
  return current_;
}

int64_t MPEG4VopClock::Time(const MPEG4HdrVidObjPlane& vop, uint32_t resolution) {
  uint64_t seconds = 0;
  if (vop.vop_coding_type == kVopB) {
    seconds = lastTimeBase_ + vop.modulo_time_base;
  } else {
    lastTimeBase_ = timeBase_;
    timeBase_ += vop.modulo_time_base;
    seconds = timeBase_;
  }
  // seconds × 10^7 + increment × 10^7 / resolution: the exact ticks × 10^7 / resolution
  // without the product of ticks and 10^7. A run of seconds that long is damage.
  if (resolution == 0 || seconds > static_cast<uint64_t>(INT64_MAX / kSecond / 2)) return 0;
  return static_cast<int64_t>(seconds) * kSecond + int64_t{vop.vop_time_increment} * kSecond / resolution;
}

}  // namespace SPL_MPEG4
