// Implicit HE-AAC detection: a syntax walk over the first raw data block of an ADTS frame that
// reports whether a fill element with an SBR extension payload follows a single channel or
// channel pair element. Nothing is decoded, allocated or logged; invalid syntax ends only the
// element it is in, and the walk never reads past the data.
#pragma once

#include <cstdint>

namespace SPL_AAC {

// What a walk saw, for tests and tools.
struct RawDataBlockTrace {
  bool endFound = false;
  uint64_t endBitOffset = 0;  // of the END element's id, from the frame's first bit
  uint32_t bitReads = 0;      // field reads, skips and codewords
};

// data: one ADTS frame from its header on, at most that frame's bytes. True when SBR was
// found; false for fewer than 7 bytes, a layer other than 0 and core rates above 32000 Hz
// (sampling index below 5) or without an ADTS index (above 11).
bool ParseAacRawDataBlocks(const uint8_t* data, uint32_t size);
bool ParseAacRawDataBlocks(const uint8_t* data, uint32_t size, RawDataBlockTrace* trace);

}  // namespace SPL_AAC
