// H.264 stream detector: recognises an Annex B byte stream from its first parameter sets and
// slice, and keeps a copy of the bytes from the first parameter set (or a leading scalable or
// multiview information SEI) up to the first NAL unit after the picture parameter sets.
#pragma once

#include <cstdint>

#include "spl/h264/pps.h"
#include "spl/h264/slice.h"
#include "spl/h264/sps.h"
#include "spl/stream_detector_base.h"

namespace SPL_H264 {

class H264StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // requireSlice: a slice header that parses with the parameter sets must follow them.
  // False, with AllocationFailed(), when memory runs out.
  bool Detect(const uint8_t* data, uint32_t size, bool requireSlice);

  bool AllocationFailed() const { return allocationFailed_; }

  // Filled by Detect.
  SeqParSetMap spsMap;
  PictParSetMap ppsMap;
  H264HdrSeqParSet sps;
  H264HdrSubSetSeqParSet subsetSps;
  H264HdrPictParSet pps;
  H264HdrSlice slice;

 private:
  bool DetectParameterSets(const uint8_t* data, uint32_t size, bool requireSlice);
  // Keeps the bytes from start to end as the stream's description; false when they cannot
  // be allocated.
  bool CopyDescription(const uint8_t* start, const uint8_t* end);

  bool allocationFailed_ = false;
};

}  // namespace SPL_H264
