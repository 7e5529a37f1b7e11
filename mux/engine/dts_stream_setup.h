// The stream-information record of a DTS stream, from its first bytes: DTS-HD frames (a core
// with extension substreams, or substreams alone) or DTS core frames. The configuration is
// one whole frame, from which the track's 'ddts' box is built.
#pragma once

#include <cstdint>

#include "mux/engine/stream_record.h"

namespace mp4mux {

enum class DtsDetection { kNone, kDtsHd, kDtsCore };

// Tries DTS-HD detection and then DTS core detection with the same strict rule and, on
// success, fills the record: 'soun', "dtsh", "dtsl" or "dtse" by the substream's coding mode
// (DTS-HD) or "dtsc", rate, channels, frame period, the frame as configuration. *status is
// -29 when memory runs out, else 0.
DtsDetection SetupDtsRecordByDetection(const uint8_t* data, uint32_t size, bool strict, StreamRecord& record,
                                       int32_t* status);

// The line a detected DTS stream prints with its set-up status (a printf format).
const char* DtsDetectedFormat(DtsDetection detection);

}  // namespace mp4mux
