// The modes fragmented output is written in: the others need boxes not written here
// (compatibility 10's) or finishing steps that grow the movie box after the fragments have
// been placed behind it.
#include "boxes/core/box_settings.h"
#include "mux/engine/status.h"
#include "mux/fragmented/writer.h"

namespace mp4mux {
namespace {

// Compatibility 9 (encrypted DECE CFF) is written with its per-fragment boxes (writer.h).
bool NeedsFragmentExtras(const mp4_box_settings& s, int32_t stream_compatibility) {
  return s.compatibilityProfile == 10 || stream_compatibility == 10;
}

bool GrowsMovieAtFinish(const mp4_box_settings& s) {
  return s.bISForSonyPSP || s.bIsForiPod || s.bIsISMACompatibility || s.bIsQuickTimeFormat || s.bIsSonyPcm ||
         s.compatibilityProfile == 8;
}

}  // namespace

int32_t CheckFragmentedMode(const mp4_box_settings& settings, int32_t stream_compatibility,
                            mp4mux_printf_fn err_printf) {
  if (!settings.fragmented) return 0;
  if (NeedsFragmentExtras(settings, stream_compatibility)) {
    err_printf("Fragmented output is not available for stream compatibility %d\n", stream_compatibility);
    return kStreamNotSupported;
  }
  if (GrowsMovieAtFinish(settings)) {
    err_printf("Fragmented output is not available with the metadata of stream compatibility %d\n",
               stream_compatibility);
    return kStreamNotSupported;
  }
  return 0;
}

}  // namespace mp4mux
