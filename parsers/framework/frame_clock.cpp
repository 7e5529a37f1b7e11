/*
 * Keeps time as an origin plus a whole count of periods, rounding only when it is read or the
 * count restarts.
 */
#include "parsers/framework/frame_clock.h"

#include <limits>

#include "parsers/framework/media_time.h"

namespace {

// count periods of 1/rate s in 100-ns units, halves rounded up; missing beyond 64 bits.
int64_t PeriodsToUnits(__int128 count, int64_t rate) {
  // Adding half the divisor rounds to nearest: 1024 periods at 48000 give 213333, 2048 give
  // 426667. The 128-bit product cannot overflow where a 64-bit one would.
  const __int128 units = (count * kTimeUnitsPerSecond * 2 + rate) / (__int128{rate} * 2);
  return units < std::numeric_limits<int64_t>::max() ? static_cast<int64_t>(units) : kMissingTime;
}

}  // namespace

int64_t ClockStep::Duration() const { return IsUsable() ? PeriodsToUnits(count, rate) : kMissingTime; }

int64_t CFrameClock::Now() const { return AddTimes(origin, PeriodsToUnits(count, rate)); }

int64_t CFrameClock::After(ClockStep step) const {
  CFrameClock later = *this;
  later.Advance(step);
  return later.Now();
}

void CFrameClock::Advance(ClockStep step) {
  if (!step.IsUsable()) return;
  int64_t counted = 0;
  if (step.rate == rate && !__builtin_add_overflow(count, step.count, &counted)) {
    count = counted;
    return;
  }
  // Must come before rate and count change, since Now reads both: 3072 periods at 48000 become
  // origin 640000.
  StartAt(Now());
  rate = step.rate;
  count = step.count;
}

void CFrameClock::StartAt(int64_t t) {
  origin = t;
  count = 0;
}
