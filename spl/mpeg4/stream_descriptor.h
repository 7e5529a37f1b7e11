// MPEG-4 visual stream detector: a video object layer followed by an I-VOP that parses with
// it. The bytes from the visual object sequence start (or the layer) up to the start code
// after the layer describe the stream.
#pragma once

#include <cstdint>

#include "spl/mpeg4/object_headers.h"
#include "spl/mpeg4/vol.h"
#include "spl/stream_detector_base.h"

namespace SPL_MPEG4 {

class MPEG4StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // False, with AllocationFailed(), when the description cannot be copied.
  bool Detect(const uint8_t* data, uint32_t size);
  bool AllocationFailed() const { return allocationFailed_; }

  MPEG4HdrVidObjLayer vol;
  MPEG4HdrVisObjSeqStart sequenceStart;

 private:
  bool allocationFailed_ = false;
};

}  // namespace SPL_MPEG4
