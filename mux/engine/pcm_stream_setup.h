// The stream-information record of a PCM stream: from its first bytes (RIFF/WAVE, the
// library's "LPCM" and "AES3" framings, DVD LPCM in Sony PCM mode), or completed from a
// host's "twos", "sowt" or "lpcm" record. PCM entries carry no configuration box: rate,
// channels and bits are record fields.
#pragma once

#include <cstdint>

#include "mp4mux.h"
#include "mux/engine/stream_record.h"

namespace mp4mux {

// Where the samples of a detected PCM stream lie in its first data.
struct PcmFraming {
  uint32_t skip = 0;      // bytes before the first sample byte: junk and the framing header
  uint64_t payload = 0;   // bytes of samples after them; 0: up to the end of the stream
  bool framing_header = false;  // the skip is the 8-byte "AES3" header: set-up reports status 1
};

// Tries the PCM detectors in their order (WAVE, "LPCM", "AES3", then 16-bit DVD LPCM only
// with sonyPcm) and on success fills the record and the framing. Returns 1 when the record was
// filled, 0 when the data is none of them, 11 when a header
// at the start still needs more data; -27, with a warning naming the format tag, for a WAVE
// file whose samples are no integer PCM of 16 or 24 bits.
int32_t SetupPcmRecordByDetection(const uint8_t* data, uint32_t size, bool sonyPcm, mp4mux_printf_fn wrn_printf,
                                  StreamRecord& record, PcmFraming* framing);

// A host's "twos", "sowt" or "lpcm" record must give rate, channels and bits per sample
// (16, 20 or 24); -28 otherwise.
int32_t CompleteHostPcmRecord(StreamRecord& record);

bool IsPcmRecordCodec(uint32_t codec);

}  // namespace mp4mux
