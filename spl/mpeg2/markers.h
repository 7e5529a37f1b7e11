// Start codes recognised without fields: user data (00 00 01 B2) and the system-layer codes
// (00 00 01 B9 to FF) that a video elementary stream may carry.
#pragma once

#include <cstdint>

#include "spl/header_base.h"

namespace SPL_VES {

class VESHdrUserData : public SPL::BaseHeaderSimple {
 public:
  bool Parse(const uint8_t* data, uint32_t size);
};

class VESSystemHdr : public SPL::BaseHeaderSimple {
 public:
  bool Parse(const uint8_t* data, uint32_t size);
};

}  // namespace SPL_VES
