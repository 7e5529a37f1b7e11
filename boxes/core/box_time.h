// Media timescales for frame rates.
#pragma once

#include <cstdint>

#include "boxes/core/box_settings.h"

namespace mp4box {

// The media timescale for a frame rate (frames per second): the usual broadcast and film rates
// map to their 1000-based timescales; any other rate falls back to `timeScale` (or the rate
// itself when `timeScale` is 0). Never 0: 90000 when nothing else gives a value.
uint32_t TimescaleFromFrameRate(double rate, const mp4_box_settings& settings, uint32_t timeScale,
                                uint32_t unitsInTick);

}  // namespace mp4box
