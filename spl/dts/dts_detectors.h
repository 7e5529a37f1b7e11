// Stream detectors of DTS core streams and of DTS-HD streams; each keeps a copy of the frame
// that describes the stream.
#pragma once

#include <cstdint>

#include "spl/dts/dts_header.h"
#include "spl/dts/dtshd_frame.h"
#include "spl/stream_detector_base.h"

namespace SPL_DTS {

class DTSStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // A run of consistent core frames, each starting where the one before ends when strict.
  bool Detect(const uint8_t* data, int32_t size, bool strict);

  DTSHdr header;
  const uint8_t* framePosition = nullptr;  // into the probed data
};

class DTSHDStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // The first frame that parses; a core-only frame in strict mode needs four more of its size
  // at exact distances.
  bool Detect(const uint8_t* data, int32_t size, bool strict);

  DTSHDFrame frame;
  const uint8_t* framePosition = nullptr;  // into the probed data
};

}  // namespace SPL_DTS
