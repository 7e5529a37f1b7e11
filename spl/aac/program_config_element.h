// The program config element of AAC (ISO/IEC 14496-3, 4.4.1.1): the loudspeaker layout of a
// stream whose channel configuration is 0. ADTS carries it as the first element of a raw data
// block; an AudioSpecificConfig carries it right after its GASpecificConfig.
#pragma once

#include <cstdint>

#include "spl/bitstream_writer.h"

namespace SPL_AAC {

// Copies the program config element that opens the raw data block `block` (its 3-bit element
// id, 5, comes first) into `writer`, which stands `writtenBits` bits after the start of the
// configuration being written: the element's byte alignment is taken from there. Returns the
// loudspeaker channels the element places (front, side and back elements, one or two
// channels each, and LFE channels), or 0 when the block does not open with a whole element,
// places no channel, or the writer runs out of room.
uint32_t CopyLeadingProgramConfigElement(const uint8_t* block, uint32_t size, SPL::BitstreamWriter& writer,
                                         uint32_t writtenBits);

}  // namespace SPL_AAC
