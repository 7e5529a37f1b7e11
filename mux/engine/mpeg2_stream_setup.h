// The stream-information record of an MPEG-1/2 video stream from its first bytes.
#pragma once

#include <cstdint>

#include "mux/engine/stream_record.h"

namespace mp4mux {

// Runs the MPEG-1/2 video detector and, on success, fills the record: 'vide', "mpg2", picture
// size, sample aspect (display aspect too for MPEG-2), rate and frame period, profile and
// level (0 for MPEG-1), and the sequence header and extension bytes as configuration.
// 1 when the record was filled, 0 when the data is no such stream, -29 when memory runs out.
int32_t SetupMpeg2RecordByDetection(const uint8_t* data, uint32_t size, uint32_t strict, StreamRecord& record);

}  // namespace mp4mux
