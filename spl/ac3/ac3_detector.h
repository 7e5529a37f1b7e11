// AC-3 / E-AC-3 stream detector: a run of consistent sync frames, and the sample of the first
// one (the frame with the substream frames that belong to it) as the stream's configuration.
#pragma once

#include <cstdint>

#include "spl/ac3/ac3_header.h"
#include "spl/stream_detector_base.h"

namespace SPL_AC3 {

class AC3StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // strict: the first frame may follow junk and every frame must start one frame size after
  // the previous one. Otherwise the first frame starts the data.
  bool Detect(const uint8_t* data, uint32_t size, bool strict);

  // The header of the frame before the last one compared.
  AC3Hdr header;
};

}  // namespace SPL_AC3
