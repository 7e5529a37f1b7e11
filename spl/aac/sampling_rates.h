// The samplingFrequencyIndex table shared by ADTS headers and AudioSpecificConfig.
#pragma once

#include <cstdint>

namespace SPL_AAC {

// Index 12 (7350 Hz) is valid in an AudioSpecificConfig only; 13 to 15 have no table value.
inline uint32_t SamplingFrequencyFromIndex(uint32_t index) {
  static constexpr uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                          22050, 16000, 12000, 11025, 8000,  7350};
  return index < 13 ? kRates[index] : 0;
}

}  // namespace SPL_AAC
