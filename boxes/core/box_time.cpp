/*
 * Picks a media timescale for a frame rate in steps: the truncated rate against a table, then the
 * frame period against reference periods, and last the stream's own clock. The first hit wins, so
 * the order of the steps and of the period table decides the result. No state is kept between
 * calls.
 */
#include "boxes/core/box_time.h"

#include <cmath>

namespace mp4box {

namespace {

constexpr uint32_t kFallbackTimescale = 90000;

struct ExactRate {
  uint32_t rate;
  uint32_t timescale;
};
constexpr ExactRate kExactRates[] = {
    {14, 14000},       {15, 15000},       {24, 24000},       {25, 25000},       {30, 30000},
    {50, 50000},       {60, 60000},       {2997, 30000},     {3000, 30000},     {29970, 30000},
    {30000, 30000},    {14000, 14000},    {24000, 24000},    {59940, 60000},    {60000, 60000},
};

struct ReferencePeriod {
  double seconds;
  uint32_t timescale;
};
constexpr ReferencePeriod kReferencePeriods[] = {
    {2002.0 / 24000, 24000}, {2000.0 / 24000, 24000}, {2002.0 / 30000, 30000},
    {2000.0 / 30000, 30000}, {1000.0 / 24000, 24000}, {1000.0 / 25000, 25000},
    {1001.0 / 30000, 30000}, {1000.0 / 30000, 30000}, {1001.0 / 60000, 60000},
    {1000.0 / 60000, 60000},
};

// The timescale derived from the stream's own clock when the rate matches no known one.
uint32_t FromStreamClock(uint32_t wholeRate, const mp4_box_settings& settings, uint32_t timeScale,
                         uint32_t unitsInTick) {
  if (timeScale == 0) return wholeRate;
  // With 1000000 ticks and 5000 units this gives 1000000 / 10000 * 1000 = 100000; a result outside
  // the uint32_t range leaves timeScale itself.
  if (timeScale > 240000 && settings.bIsQuickTimeFormat && unitsInTick != 0) {
    const float scaled = static_cast<float>(timeScale) / (static_cast<float>(unitsInTick) * 2.0f) * 1000.0f;
    if (scaled >= 1.0f && scaled < 4294967296.0f) return static_cast<uint32_t>(scaled);
  }
  return timeScale;
}

}  // namespace

uint32_t TimescaleFromFrameRate(double rate, const mp4_box_settings& settings, uint32_t timeScale,
                                uint32_t unitsInTick) {
  // Converting NaN or an out-of-range double to uint32_t is undefined, so such rates skip both
  // tables.
  const bool usable = std::isfinite(rate) && rate > 0.0 && rate < 4294967296.0;
  const uint32_t whole = usable ? static_cast<uint32_t>(rate) : 0;
  if (usable) {
    for (const ExactRate& exact : kExactRates) {
      if (exact.rate == whole) return exact.timescale;
    }
    const double period = 1.0 / rate;
    for (const ReferencePeriod& reference : kReferencePeriods) {
      // A rate of 29.97 truncates to 29, which the first table lacks, but its period of 0.033367 s
      // matches 1001/30000 and gives 30000.
      if (std::fabs(period - reference.seconds) < 0.001) return reference.timescale;
    }
  }
  const uint32_t timescale = FromStreamClock(whole, settings, timeScale, unitsInTick);
  return timescale != 0 ? timescale : kFallbackTimescale;
}

}  // namespace mp4box
