// The stream-information records of AC-3 / E-AC-3 and MPEG audio streams: from their first
// bytes, or checked and completed from a host's record.
#pragma once

#include <cstdint>

#include "mp4mux.h"
#include "mux/engine/stream_record.h"

namespace mp4mux {

// AC-3 / E-AC-3 detection with the given rule; on success the record is 'soun', "ec-3" for
// the E-AC-3 syntax else "ac-3", rate, channels and frame period from the header, and the
// first sample as configuration. 1 when filled, 0 when the data is not such a stream, -29
// when memory runs out.
int32_t SetupAc3RecordByDetection(const uint8_t* data, uint32_t size, bool strict, StreamRecord& record);
// The last resort of detection: the first AC-3 sync of the data from which a relaxed
// detection succeeds (a consistent second frame follows). As above.
int32_t SetupAc3RecordFromFirstSync(const uint8_t* data, uint32_t size, StreamRecord& record);

// MPEG audio detection with the given rule; on success the record is 'soun', "mp3 ", rate,
// channels and frame period from the stored header, the first frame as configuration.
int32_t SetupMpegAudioRecordByDetection(const uint8_t* data, uint32_t size, uint32_t strict, StreamRecord& record);

// A host's "ac-3"/"ec-3" record needs a sync frame as configuration (an entry without its
// configuration box plays nowhere): -28 without one that parses. Rate, channels and codec
// follow the frame.
int32_t CompleteHostAc3Record(StreamRecord& record);

}  // namespace mp4mux
