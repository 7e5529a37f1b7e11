// Audio under time control: samples are moved back to back, each to where the one before it
// ended, and the other streams hear the running shift and, every 12th sample, the time.
#pragma once

#include <cstdint>

#include "mux/buffers/time_control_buffer.h"

namespace time_control {

class CAudioTimeControlBuffer : public CTimeControlBuffer {
 public:
  static constexpr uint32_t kAnnounceEvery = 12;

  using CTimeControlBuffer::CTimeControlBuffer;

  // Negative times are pre-roll: such a sample is dropped. 0, or a status kept from the
  // announce path; -29 leaves the sample with the parser.
  int32_t AddSample(CMP4BufferedSample* sample) override;
  // Flushes the parser, then announces where the stream ended.
  int32_t EndOfStream() override;

  int64_t GetPendingJump() const { return pendingJump; }

 private:
  // How long the frame lasts: the parser's frame duration when it knows one (a stop from the
  // marks is only where the next frame starts, so a gap would hide in it), else up to its
  // stop, else the record's frame period (at least 1).
  int64_t FrameLength(const CMP4BufferedSample& sample, int64_t start) const;

  uint32_t sampleCounter = 0;
  int64_t pendingJump = 0;
  bool started = false;  // the first sample kept sets where the stream begins
};

}  // namespace time_control
