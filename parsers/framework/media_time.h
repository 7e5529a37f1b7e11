// Times of the parsers: signed 100-ns counts, with the largest value marking a time that is
// not known. Arithmetic on times goes through these helpers so that a missing time never
// takes part in a computation and nothing overflows.
#pragma once

#include <cstdint>
#include <limits>

constexpr int64_t kMissingTime = std::numeric_limits<int64_t>::max();
constexpr int64_t kTimeUnitsPerSecond = 10000000;

inline bool IsKnownTime(int64_t t) { return t != kMissingTime; }

// a + b, or missing when either is missing or the sum does not fit.
inline int64_t AddTimes(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!IsKnownTime(a) || !IsKnownTime(b) || __builtin_add_overflow(a, b, &sum)) return kMissingTime;
  return sum;
}

// stop - start, or missing when either is missing or the difference does not fit.
inline int64_t TimeBetween(int64_t start, int64_t stop) {
  int64_t diff = 0;
  if (!IsKnownTime(start) || !IsKnownTime(stop) || __builtin_sub_overflow(stop, start, &diff)) {
    return kMissingTime;
  }
  return diff;
}

// Raises value to candidate when candidate is known and later (or value is missing).
inline void RaiseToKnown(int64_t& value, int64_t candidate) {
  if (IsKnownTime(candidate) && (!IsKnownTime(value) || candidate > value)) value = candidate;
}
