/*
 * Classifies four bytes as a start code of one kind and reads nothing behind them.
 */
#include "spl/mpeg2/markers.h"

#include "spl/mpeg2/start_codes.h"

namespace SPL_VES {

bool VESHdrUserData::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (data == nullptr || size < kStartCodeLength) return SetNeedsMoreData();
  return HasStartCode(data, size, kUserDataStartCode) ? SetValid() : SetInvalid();
}

bool VESSystemHdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (data == nullptr || size < kStartCodeLength) return SetNeedsMoreData();
  // HasStartCode compares with one code, but here a range counts; FF is the largest byte, so no
  // upper bound is needed.
  const bool system = data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] >= kFirstSystemStartCode;
  return system ? SetValid() : SetInvalid();
}

}  // namespace SPL_VES
