// The file-type box's brands for the output mode.
#pragma once

#include <cstdint>

#include "boxes/core/box_settings.h"
#include "boxes/movie/file_type_atom.h"
#include "mp4mux.h"

namespace mp4mux {

// Sets major brand, minor version and compatible brands for `format` and the mode flags.
// PSP output needs exactly one video and one audio stream; with any other set the PSP flag
// is cleared (with a message) and the brands of the other modes apply. 0 or -29.
int32_t SetBrands(mp4box::CMP4FileTypeAtom& ftyp, mp4_box_settings& settings, int32_t format,
                  bool one_video_one_audio, mp4mux_printf_fn err_printf);

}  // namespace mp4mux
