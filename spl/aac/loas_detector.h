// LOAS/LATM stream detector: a run of consistent AudioSyncStream frames, each frame size
// (3 + audioMuxLengthBytes) apart, whose first stream has the same object type, rate and
// channel configuration.
#pragma once

#include <cstdint>
#include <memory>

#include "spl/aac/loas_header.h"
#include "spl/stream_detector_base.h"

namespace SPL_AAC {

// What detection compares of one frame.
struct LOASFrameSummary {
  bool valid = false;
  uint32_t frameSize = 0;
  uint8_t audioObjectType = 0;
  uint32_t samplingFrequency = 0;
  uint8_t channelConfiguration = 0;
};

class LOASStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // As the ADTS detector: strict 1 allows junk before the first frame and needs every frame
  // to end at the next sync; otherwise the first frame starts the data and one is enough.
  // False, with AllocationFailed(), when the frame header cannot be allocated.
  bool Detect(const uint8_t* data, uint32_t size, uint32_t strict);

  bool AllocationFailed() const { return allocationFailed_; }
  // The frame header after detection: its stream mux configuration is the stream's.
  // Null before the first Detect.
  const LOASAudioSyncStreamHdr* FrameHeader() const { return frames_.get(); }

  // The frame before the copied one.
  LOASFrameSummary summary;

 private:
  std::unique_ptr<LOASAudioSyncStreamHdr> frames_;
  bool allocationFailed_ = false;
};

}  // namespace SPL_AAC
