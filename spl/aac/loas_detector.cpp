#include "spl/aac/loas_detector.h"

#include <new>

#include "spl/aac/aac_scanners.h"
#include "spl/aac/frame_run_detection.h"

namespace SPL_AAC {

namespace {

// Every frame goes through the one heap header, so configurations carry over between frames.
struct LoasFormat {
  LOASAudioSyncStreamHdr& frames;

  bool Parse(LOASFrameSummary& s, const uint8_t* p, uint32_t size) const {
    s = LOASFrameSummary();
    if (!frames.Parse(p, size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size))) return false;
    const AACAudioSpecificConfig& config = frames.streamMuxConfig.config[0];
    s.valid = true;
    s.frameSize = frames.FrameSize();
    s.audioObjectType = config.audioObjectType;
    s.samplingFrequency = config.samplingFrequency;
    s.channelConfiguration = config.channelConfiguration;
    return true;
  }
  uint32_t FrameSize(const LOASFrameSummary& s) const { return s.frameSize; }
  bool Consistent(const LOASFrameSummary& a, const LOASFrameSummary& b) const {
    return a.valid && b.valid && a.audioObjectType == b.audioObjectType &&
           a.samplingFrequency == b.samplingFrequency && a.channelConfiguration == b.channelConfiguration;
  }
};

}  // namespace

bool LOASStreamDescriptor::Detect(const uint8_t* data, uint32_t size, uint32_t strict) {
  allocationFailed_ = false;
  if (data == nullptr) return false;
  if (!frames_) {
    frames_.reset(new (std::nothrow) LOASAudioSyncStreamHdr);
    if (!frames_) {
      allocationFailed_ = true;
      return false;
    }
  }
  // A configuration from an earlier probe must not stand in for a missing one.
  frames_->streamMuxConfig.Reset();
  LOASParser scanner;
  const FrameRunResult run = DetectFrameRun(scanner, data, size, strict, LoasFormat{*frames_}, summary);
  if (!run.accepted) return false;
  SetData(run.frame, run.frameBytes);  // no frame: no copy
  SetResult(1);
  return true;
}

}  // namespace SPL_AAC
