// The stream-information record of JPEG 2000 input: raw codestreams ("jp2c") or JP2 files
// ("mjpg"), recognised from their first bytes or completed from a host's record. Pictures
// carry no times: the rate is the input video timescale setting as frames per second, or
// 25 without one.
#pragma once

#include <cstdint>

#include "mux/engine/stream_record.h"

namespace mp4mux {

// Tries the raw codestream probe (refusing data with a JP2 header box) and then the JP2 file
// probe; on success fills the record: 'vide', the codec, variant 1 for JP2 files, the
// picture size from SIZ, the rate and the frame period. 1 when the record was filled, 0 when
// the data is neither; in PSP mode a codestream gives -25 and JP2 files -28.
int32_t SetupJpeg2000RecordByDetection(const uint8_t* data, uint32_t size, double inputVideoTimescale, bool psp,
                                       StreamRecord& record);

// File data that starts as a codestream (SOC, SIZ) or a JP2 file (its signature box) does,
// or with part of that: more of it may still make it recognisable.
bool MayBecomeJpeg2000(const uint8_t* data, uint32_t size);

// Whether the codec is one of the two JPEG 2000 codes.
bool IsJpeg2000Codec(uint32_t codec);

// A host's record without a rate gets the one detection would give it.
void CompleteHostJpeg2000Record(double inputVideoTimescale, mp4_stream_info& info);

}  // namespace mp4mux
