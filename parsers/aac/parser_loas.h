// What the AAC parser carries of LOAS/LATM streams: one program of one layer, every stream
// framed alike (allStreamsSameTimeFraming 1) and payload lengths in bytes (frameLengthType 0).
#pragma once

#include <cstdint>

#include "parsers/framework/frame_clock.h"
#include "spl/aac/stream_mux_config.h"

// The name of the first field of a valid configuration outside that set, or null.
const char* UnsupportedLatmField(const SPL_AAC::AACLATMStreamMuxConfig& config);

// Duration (100 ns) of one access unit of the configuration's first stream.
int64_t LatmAccessUnitDuration(const SPL_AAC::AACLATMStreamMuxConfig& config);
// The same access unit as an exact step of the parser clock.
ClockStep LatmAccessUnitStep(const SPL_AAC::AACLATMStreamMuxConfig& config);
