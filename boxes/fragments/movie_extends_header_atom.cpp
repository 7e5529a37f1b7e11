/*
 * Converts a clock in 100-ns units into a duration in a given timescale and stores it as the box
 * value.
 */
#include "boxes/fragments/movie_extends_header_atom.h"

namespace mp4box {

namespace {
constexpr uint64_t kClockRate = 10000000;  // 100-ns units per second
}  // namespace

int32_t CMovieExtendsHeaderAtom::SetDurationFromClock(int64_t clock, uint32_t timescale) {
  if (clock < 0) return kInvalid;
  // Multiplying first keeps the fraction, and 128 bits hold the product: 15000000 at timescale
  // 90000 gives 135000.
  const unsigned __int128 duration = static_cast<unsigned __int128>(clock) * timescale / kClockRate;
  if (duration > UINT64_MAX) return kInvalid;
  value_ = static_cast<uint64_t>(duration);
  return kOk;
}

}  // namespace mp4box
