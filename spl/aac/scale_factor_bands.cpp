#include "spl/aac/scale_factor_bands.h"

namespace SPL_AAC {

namespace {

constexpr uint32_t kRateIndexCount = 12;

constexpr uint8_t kLong96[] = {4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  8,  8,  8,  8,  8,  12, 12,
                               12, 12, 12, 16, 16, 24, 28, 36, 44, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64};
constexpr uint8_t kLong64[] = {4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  8,  8,
                               8,  8,  12, 12, 12, 16, 16, 16, 20, 24, 24, 28, 36, 40, 40, 40,
                               40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40};
constexpr uint8_t kLong48[] = {4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  8,  8,  8,  8,  8,  8,  8,
                               12, 12, 12, 12, 16, 16, 20, 20, 24, 24, 28, 28, 32, 32, 32, 32, 32,
                               32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 96};
constexpr uint8_t kLong32[] = {4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  8,  8,  8,  8,  8,  8,  8,
                               12, 12, 12, 12, 16, 16, 20, 20, 24, 24, 28, 28, 32, 32, 32, 32, 32,
                               32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32};
constexpr uint8_t kLong24[] = {4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  8,  8,  8,  8,  8,
                               8,  8,  8,  8,  8,  12, 12, 12, 12, 16, 16, 16, 20, 20, 24, 24,
                               28, 28, 32, 36, 36, 40, 44, 48, 52, 52, 64, 64, 64, 64, 64};
constexpr uint8_t kLong16[] = {8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  12, 12, 12, 12,
                               12, 12, 12, 12, 12, 16, 16, 16, 16, 20, 20, 20, 24, 24, 28,
                               28, 32, 36, 40, 40, 44, 48, 52, 56, 60, 64, 64, 64};
constexpr uint8_t kLong8[] = {12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 16, 16, 16, 16, 16, 16, 16,
                              20, 20, 20, 20, 24, 24, 24, 28, 28, 32, 36, 36, 40, 44, 48, 52, 56, 60, 64, 80};

constexpr uint8_t kShort96[] = {4, 4, 4, 4, 4, 4, 8, 8, 8, 16, 28, 36};
constexpr uint8_t kShort48[] = {4, 4, 4, 4, 4, 8, 8, 8, 12, 12, 12, 16, 16, 16};
constexpr uint8_t kShort24[] = {4, 4, 4, 4, 4, 4, 4, 8, 8, 8, 12, 12, 16, 16, 20};
constexpr uint8_t kShort16[] = {4, 4, 4, 4, 4, 4, 4, 4, 8, 8, 12, 12, 16, 20, 20};
constexpr uint8_t kShort8[] = {4, 4, 4, 4, 4, 4, 4, 8, 8, 8, 8, 12, 16, 20, 20};

template <uint32_t N>
constexpr ScaleFactorBands Bands(const uint8_t (&widths)[N]) {
  return ScaleFactorBands{N, widths};
}

template <uint32_t N>
constexpr uint32_t Lines(const uint8_t (&widths)[N]) {
  uint32_t sum = 0;
  for (uint8_t w : widths) sum += w;
  return sum;
}

static_assert(Lines(kLong96) == 1024 && Lines(kLong64) == 1024 && Lines(kLong48) == 1024 && Lines(kLong32) == 1024 &&
                  Lines(kLong24) == 1024 && Lines(kLong16) == 1024 && Lines(kLong8) == 1024,
              "long windows have 1024 lines");
static_assert(Lines(kShort96) == 128 && Lines(kShort48) == 128 && Lines(kShort24) == 128 && Lines(kShort16) == 128 &&
                  Lines(kShort8) == 128,
              "short windows have 128 lines");

constexpr ScaleFactorBands kLongBands[kRateIndexCount] = {
    Bands(kLong96), Bands(kLong96), Bands(kLong64), Bands(kLong48), Bands(kLong48), Bands(kLong32),
    Bands(kLong24), Bands(kLong24), Bands(kLong16), Bands(kLong16), Bands(kLong16), Bands(kLong8)};
constexpr ScaleFactorBands kShortBands[kRateIndexCount] = {
    Bands(kShort96), Bands(kShort96), Bands(kShort96), Bands(kShort48), Bands(kShort48), Bands(kShort48),
    Bands(kShort24), Bands(kShort24), Bands(kShort16), Bands(kShort16), Bands(kShort16), Bands(kShort8)};
constexpr uint8_t kPredictorBandLimits[kRateIndexCount] = {33, 33, 38, 40, 40, 40, 41, 41, 37, 37, 37, 34};

}  // namespace

ScaleFactorBands LongWindowBands(uint32_t samplingIndex) {
  return samplingIndex < kRateIndexCount ? kLongBands[samplingIndex] : ScaleFactorBands();
}

ScaleFactorBands ShortWindowBands(uint32_t samplingIndex) {
  return samplingIndex < kRateIndexCount ? kShortBands[samplingIndex] : ScaleFactorBands();
}

uint32_t PredictorBandLimit(uint32_t samplingIndex) {
  return samplingIndex < kRateIndexCount ? kPredictorBandLimits[samplingIndex] : 0;
}

}  // namespace SPL_AAC
