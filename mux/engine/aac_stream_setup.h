// The stream-information record of an AAC stream: from its first bytes in ADTS or LOAS form,
// or completed from a host's record. The record's configuration is the AudioSpecificConfig
// of the track's 'esds'.
#pragma once

#include <cstdint>

#include "mp4mux.h"
#include "mux/engine/stream_record.h"

namespace mp4mux {

// Tries ADTS and then LOAS detection with the same strict rule and, on success, fills the
// record: 'soun', "aac ", variant 1 (ADTS) or 'loas', rate, channels, profile = object type,
// level = sampling index, frame period. The first ADTS frame is walked for SBR data: an
// implicit HE-AAC stream is marked in the record, announced through inf_printf and gets the
// backward-compatible SBR signalling in its configuration, at the core rate. Returns 1 when
// the record was filled, 0 when the data is neither form; -27, with a warning naming the
// field, for a LOAS configuration the AAC parser does not carry; -29 when memory runs out.
int32_t SetupAacRecordByDetection(const uint8_t* data, uint32_t size, uint32_t strict, mp4mux_printf_fn wrn_printf,
                                  mp4mux_printf_fn inf_printf, StreamRecord& record);

// A host's "aac " record without a configuration gets one from its rate (escaped when it has no
// sampling index), channel count and profile (the object type, 2 when 0). A record with
// configuration bytes keeps them. -28 when the record gives no rate that can be written,
// -29 when memory runs out.
int32_t CompleteHostAacRecord(StreamRecord& record);

}  // namespace mp4mux
