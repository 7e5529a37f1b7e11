// H.264 stream detector: recognises an Annex B byte stream from the parameter sets before its
// first slice, and keeps as the stream's description the sets that slice refers to: its SPS
// and the PPSs of that SPS, in Annex B form, after a leading scalable or multiview
// information SEI when there is one.
#pragma once

#include <cstdint>

#include "spl/h264/pps.h"
#include "spl/h264/slice.h"
#include "spl/h264/sps.h"
#include "spl/stream_detector_base.h"

namespace SPL_H264 {

class H264StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // requireSlice: a slice header that parses with the parameter sets must follow them;
  // without it the first PPS stands for the slice. False, with AllocationFailed(), when
  // memory runs out.
  bool Detect(const uint8_t* data, uint32_t size, bool requireSlice);

  bool AllocationFailed() const { return allocationFailed_; }

  // Filled by Detect: every set before the first slice, the first subset SPS, and the
  // SPS, PPS and slice header that decide.
  SeqParSetMap spsMap;
  PictParSetMap ppsMap;
  H264HdrSeqParSet sps;
  H264HdrSubSetSeqParSet subsetSps;
  H264HdrPictParSet pps;
  H264HdrSlice slice;

 private:
  bool DetectParameterSets(const uint8_t* data, uint32_t size, bool requireSlice);

  bool allocationFailed_ = false;
};

}  // namespace SPL_H264
