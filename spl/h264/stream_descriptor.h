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
  bool Detect(const uint8_t* data, uint32_t size, bool requireSlice);

  // Filled by Detect.
  SeqParSetMap spsMap;
  PictParSetMap ppsMap;
  H264HdrSeqParSet sps;
  H264HdrSubSetSeqParSet subsetSps;
  H264HdrPictParSet pps;
  H264HdrSlice slice;

 private:
  bool DetectParameterSets(const uint8_t* data, uint32_t size, bool requireSlice);
};

}  // namespace SPL_H264
