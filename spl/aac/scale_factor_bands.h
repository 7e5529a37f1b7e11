// Scale-factor band layout of the AAC spectrum per samplingFrequencyIndex (0 to 11): the band
// widths of long (1024-line) and short (128-line) windows, and how many long-window bands the
// main-profile predictor covers.
#pragma once

#include <cstdint>

namespace SPL_AAC {

struct ScaleFactorBands {
  uint32_t count = 0;
  const uint8_t* widths = nullptr;  // spectral lines per band
};

// No bands (count 0) for an index above 11.
ScaleFactorBands LongWindowBands(uint32_t samplingIndex);
ScaleFactorBands ShortWindowBands(uint32_t samplingIndex);
// PRED_SFB_MAX; 0 for an index above 11.
uint32_t PredictorBandLimit(uint32_t samplingIndex);

}  // namespace SPL_AAC
