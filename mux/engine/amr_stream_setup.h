// The stream-information records of AMR / AMR-WB streams: from the storage format's magic,
// or completed from a host's record.
#pragma once

#include <cstdint>

#include "mux/engine/stream_record.h"

namespace mp4mux {

// AMR detection with the given rule; on success the record is 'soun', "amr ", variant 'samr'
// at 8000 Hz or 'sawb' at 16000 Hz, one channel, 20-ms frames and the default 'damr'
// payload as configuration. 1 when filled, 0 when the data is not such a stream, -29 when
// memory runs out.
int32_t SetupAmrRecordByDetection(const uint8_t* data, uint32_t size, bool strict, StreamRecord& record);

// File data that starts with the first bytes of a magic, or with a magic whose first frame
// has not arrived whole, may still become an AMR stream.
bool MayBecomeAmr(const uint8_t* data, uint32_t size);

// A host's "amr " record keeps a configuration of the payload's size; any other gets the
// default of its band ('sawb' variant: wide band). -29 when memory runs out.
int32_t CompleteHostAmrRecord(StreamRecord& record);

}  // namespace mp4mux
