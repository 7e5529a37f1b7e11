/*
 * Runs the shared frame run detection with ADTS rules and keeps its outcome: the offset and size
 * of the first frame, a copy of the reported frame, and a parsed header.
 */
#include "spl/aac/adts_detector.h"

#include "spl/aac/aac_scanners.h"
#include "spl/aac/frame_run_detection.h"

namespace SPL_AAC {

namespace {

struct AdtsFormat {
  bool Parse(AACHdr& h, const uint8_t* p, uint32_t size) const {
    // Parse takes a signed size, so a larger one is clamped; as a negative number it would read as
    // too little data.
    return h.Parse(p, size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size));
  }
  uint32_t FrameSize(const AACHdr& h) const { return h.aac_frame_length; }
  bool Consistent(const AACHdr& a, const AACHdr& b) const { return !HeadersDiffer(a, b); }
};

}  // namespace

bool AACStreamDescriptor::Detect(const uint8_t* data, uint32_t size, uint32_t strict) {
  firstFrameOffset_ = firstFrameBytes_ = 0;
  if (data == nullptr) return false;
  AACParser scanner;
  const FrameRunResult run = DetectFrameRun(scanner, data, size, strict, AdtsFormat{}, header);
  if (!run.accepted) return false;
  if (run.firstFrame) {
    firstFrameOffset_ = static_cast<uint32_t>(run.firstFrame - data);
    firstFrameBytes_ = run.firstFrameBytes;
  }
  SetData(run.frame, run.frameBytes);  // no frame: no copy
  SetResult(1);
  return true;
}

}  // namespace SPL_AAC
