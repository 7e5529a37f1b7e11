// MPEG audio stream detector: a run of frame headers that agree in layer, version, copyright
// and original, and a copy of the first frame.
#pragma once

#include <cstdint>

#include "spl/mpeg_audio/mpeg_audio_header.h"
#include "spl/stream_detector_base.h"

namespace SPL_AES {

class AESStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // strict 1: the first header may follow junk, seven frames must follow each other exactly
  // with six agreeing pairs. Otherwise the first header starts the data, and a frame that ends
  // past the data, or a second one found at the next sync, is enough.
  bool Detect(const uint8_t* data, uint32_t size, uint32_t strict);

  // The first frame's header, or that of the last frame that differed from the one before.
  AESHdr header;
};

}  // namespace SPL_AES
