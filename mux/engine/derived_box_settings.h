// The engine's box settings record, derived from the muxer settings: mode flags, option values
// forced by the mode, compatibility profile. Every box of the engine's tree reads this record.
#pragma once

#include <cstdint>

#include "boxes/core/box_settings.h"
#include "mp4mux.h"
#include "mux/settings/internal_settings.h"

namespace mp4mux {

struct DerivedBoxSettings {
  mp4_box_settings box;
  bool atom_ordering_off;  // the mode cannot place the movie box in front
};

// The record for these settings, with `creation_time` (seconds since 1970) as its clock.
DerivedBoxSettings DeriveBoxSettings(const InternalSettings& settings, int64_t creation_time);

// Prints the mode flags and forced options, one line each, through inf_printf.
void DumpBoxSettings(const mp4_box_settings& box, mp4mux_printf_fn inf_printf);

// Frames per chunk of plain output: the setting, or 10 when it is not positive.
int32_t FramesPerChunk(const InternalSettings& settings);

}  // namespace mp4mux
