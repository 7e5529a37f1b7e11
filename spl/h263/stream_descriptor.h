// H.263 stream detector: picture headers at the picture start codes. Mode 0 (the engine's)
// needs the data to begin with a picture; mode 1 finds the first picture anywhere and needs
// three pictures of one source format.
#pragma once

#include <cstdint>

#include "spl/h263/picture_header.h"
#include "spl/stream_detector_base.h"

namespace SPL_H263 {

class H263StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  bool Detect(const uint8_t* data, uint32_t size, uint32_t mode);
  bool AllocationFailed() const { return allocationFailed_; }

  H263HdrPicture picture;  // the first picture's header

 private:
  bool allocationFailed_ = false;
};

}  // namespace SPL_H263
