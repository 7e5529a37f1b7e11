// ADTS stream detector: recognises a run of consistent ADTS frames and keeps a copy of one.
#pragma once

#include <cstdint>

#include "spl/aac/adts_header.h"
#include "spl/stream_detector_base.h"

namespace SPL_AAC {

class AACStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // strict 1: the first frame may follow junk and every frame must end at the next sync;
  // otherwise the first frame starts the data and a single frame is enough.
  bool Detect(const uint8_t* data, uint32_t size, uint32_t strict);

  // The first frame of the accepted run, as an offset into the data of the last Detect and
  // its size cut at the end of that data.
  uint32_t FirstFrameOffset() const { return firstFrameOffset_; }
  uint32_t FirstFrameBytes() const { return firstFrameBytes_; }

  // The header of the frame before the copied one.
  AACHdr header;

 private:
  uint32_t firstFrameOffset_ = 0;
  uint32_t firstFrameBytes_ = 0;
};

}  // namespace SPL_AAC
