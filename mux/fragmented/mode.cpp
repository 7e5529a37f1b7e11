// The modes fragmented output is written in: the others need finishing steps that grow the
// movie box after the fragments have been placed behind it.
#include "boxes/core/box_settings.h"
#include "mux/engine/status.h"
#include "mux/fragmented/writer.h"

namespace mp4mux {
namespace {

bool GrowsMovieAtFinish(const mp4_box_settings& s) {
  return s.bISForSonyPSP || s.bIsForiPod || s.bIsISMACompatibility || s.bIsQuickTimeFormat || s.bIsSonyPcm ||
         s.compatibilityProfile == 8;
}

}  // namespace

int32_t CheckFragmentedMode(const mp4_box_settings& settings, int32_t stream_compatibility,
                            mp4mux_printf_fn err_printf) {
  if (!settings.fragmented) return 0;
  if (GrowsMovieAtFinish(settings)) {
    err_printf("Fragmented output is not available with the metadata of stream compatibility %d\n",
               stream_compatibility);
    return kStreamNotSupported;
  }
  return 0;
}

}  // namespace mp4mux
