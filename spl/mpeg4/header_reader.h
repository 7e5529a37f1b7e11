// Reading helpers shared by the MPEG-4 visual header readers.
#pragma once

#include <cstdint>

#include "spl/bitstream_reader.h"
#include "spl/header_base.h"

namespace SPL_MPEG4 {

// A reader (no emulation removal) past the 32-bit start code of [data, data + size).
inline SPL::BitstreamReader ReaderAfterStartCode(const uint8_t* data, uint32_t size) {
  SPL::BitstreamReader r(false);
  r.Init(data, size);
  r.SkipBits(32);
  return r;
}

// The state of a header whose fields have all been read: an overrun means its bytes end early.
inline SPL::HeaderState EndState(const SPL::BitstreamReader& r) {
  return r.IsOverrun() ? SPL::HeaderState::kNeedsMoreData : SPL::HeaderState::kValid;
}

// A marker bit that must be 1; false, with the state, when it is not (an overrun is data
// still to come).
inline bool CheckMarker(SPL::BitstreamReader& r, SPL::HeaderState* state) {
  if (r.GetBit() == 1 && !r.IsOverrun()) return true;
  *state = r.IsOverrun() ? SPL::HeaderState::kNeedsMoreData : SPL::HeaderState::kInvalid;
  return false;
}

}  // namespace SPL_MPEG4
