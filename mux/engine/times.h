// Time marks of pushed input in the engine's 100-ns units.
#pragma once

#include <cstdint>

namespace mp4mux {

// 27 MHz clock ticks to 100-ns units, truncated toward zero and exact for every value; a
// missing time (the largest signed 64-bit value) stays missing.
int64_t TimeFrom27MHz(int64_t ticks);

}  // namespace mp4mux
