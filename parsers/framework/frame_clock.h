// The parsers' exact clock. A frame lasts a whole number of periods of its stream's own rate
// (1024 samples at 48 kHz, 1001 ticks of 30000 Hz video), which is seldom a whole number of
// 100-ns units: summing the rounded durations would lose up to a unit per frame, -0.94 ms
// after ten minutes of 48 kHz AAC. The clock sums the periods exactly and rounds only its
// reading.
#pragma once

#include <cstdint>

// `count` periods of 1/`rate` s: an AAC frame at 48 kHz is {1024, 48000}, a picture of
// 30000/1001 video {1001, 30000}, a duration given in 100-ns units {d, 10000000}.
struct ClockStep {
  int64_t count = 0;
  int64_t rate = 0;  // periods per second

  bool IsUsable() const { return count > 0 && rate > 0; }
  // The step's length in 100-ns units, rounded to the nearest; missing when it is not usable
  // or does not fit.
  int64_t Duration() const;
};

// A continuous clock that moves in exact steps and reads in 100-ns units. Each reading is
// the exact time of the steps counted since the clock started, rounded once to the nearest
// unit, so no reading is ever more than half a unit from exact, at any length; the durations
// between readings alternate (213333, 213333, 213334) instead of drifting.
class CFrameClock {
 public:
  // The reading, or the missing time once it no longer fits.
  int64_t Now() const;
  // The reading one step later, without moving; Now() for a step that is not usable.
  int64_t After(ClockStep step) const;
  // Moves by the step; a step that is not usable leaves the clock as it is. A step at
  // another rate continues from the current reading, rounded there once.
  void Advance(ClockStep step);
  // Starts again at t (100 ns) with nothing counted.
  void StartAt(int64_t t);

 private:
  int64_t origin = 0;  // the reading where the count started, 100 ns
  int64_t count = 0;   // periods of 1/rate s since origin
  int64_t rate = 1;
};
