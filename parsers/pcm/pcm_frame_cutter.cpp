/*
 * Works out how many sample frames belong to the next video frame and how long they last. Next is
 * const and only proposes a cut; the caller must call Advance once for each cut it has used, or
 * the NTSC cadence stands still. The cadence position is framesEmitted modulo five, so Reset
 * returns it to the first step.
 */
#include "parsers/pcm/pcm_frame_cutter.h"

#include <cmath>

namespace {

constexpr uint32_t kCadenceLength = 5;
// Video frame durations (100 ns) of 30000/1001 and 60000/1001 Hz, as rounded by their hosts.
constexpr int64_t kNtscFrameLow = 333666, kNtscFrameHigh = 333668;
constexpr int64_t kNtscFieldLow = 166833, kNtscFieldHigh = 166835;

}  // namespace

double PcmFrameCutter::SamplePeriod(uint32_t rate) {
  const float period = 1.0f / static_cast<float>(rate);
  return static_cast<double>(period * 10000000.0f);
}

uint32_t PcmFrameCutter::FramesPerSample(double samplePeriod, bool pcmFrameMode) const {
  const int64_t duration = videoFrameDuration > 0 ? videoFrameDuration : kDefaultVideoFrameDuration;
  const uint32_t step = static_cast<uint32_t>(framesEmitted % kCadenceLength);
  if (pcmFrameMode && duration >= kNtscFrameLow && duration < kNtscFrameHigh) {
    // Five frames add up to 3 * 1602 + 2 * 1601 = 8008 sample frames, exactly five video frames of
    // 1001/30000 s at 48 kHz.
    return step == 1 || step == 3 ? 1601 : 1602;
  }
  if (pcmFrameMode && duration >= kNtscFieldLow && duration < kNtscFieldHigh) return step == 2 ? 800 : 801;
  // Rounds to the nearest count: 400000 / 208.333328 gives 1920 sample frames at 48 kHz.
  const double frames = std::floor(static_cast<double>(duration) / samplePeriod + 0.5);
  // At least one sample frame per sample, and never more than a sample can hold.
  if (frames < 1.0) return 1;
  return frames > 16777216.0 ? 16777216 : static_cast<uint32_t>(frames);
}

PcmCut PcmFrameCutter::Next(const PcmLayout& layout, uint32_t available, bool final, bool pcmFrameMode) const {
  if (layout.rate == 0 || layout.bytesPerFrame == 0 || (videoFrameDuration <= 0 && !final)) return {};
  const double samplePeriod = SamplePeriod(layout.rate);
  // Held in 64 bits because the capped count of 16777216 times the frame size can exceed 32 bits.
  uint64_t frames = FramesPerSample(samplePeriod, pcmFrameMode);
  if (uint64_t{available} < frames * layout.bytesPerFrame) {
    if (!final) return {};
    frames = available / layout.bytesPerFrame;
    if (frames == 0) return {};
  }
  PcmCut cut;
  cut.frames = static_cast<uint32_t>(frames);
  cut.bytes = static_cast<uint32_t>(frames * layout.bytesPerFrame);
  // At 48 kHz, 1602 sample frames last 333750 units and 1601 last 333542.
  cut.duration = static_cast<int64_t>(std::floor(static_cast<double>(frames) * samplePeriod + 0.5));
  return cut;
}
