#include "mux/engine/times.h"

#include "mp4mux.h"

namespace mp4mux {

int64_t TimeFrom27MHz(int64_t ticks) {
  if (ticks == MP4MUX_NO_TIME) return MP4MUX_NO_TIME;
  // ticks × 10 / 27 without overflow: the remainder keeps the sign of ticks.
  return ticks / 27 * 10 + ticks % 27 * 10 / 27;
}

}  // namespace mp4mux
