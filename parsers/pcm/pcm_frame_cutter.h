// How the PCM parsers cut their samples: each sample holds the audio of one video frame.
// In the PCM frame mode the NTSC rates follow their five-frame cadences (1602, 1601, 1602,
// 1601, 1602 sample frames at 48 kHz for 29.97 Hz video).
#pragma once

#include <cstdint>

struct PcmLayout {
  uint32_t rate = 0;           // sample frames per second
  uint32_t bytesPerFrame = 0;  // bytes of one sample frame
};

struct PcmCut {
  uint32_t bytes = 0;    // 0: nothing to cut yet
  uint32_t frames = 0;   // sample frames in it
  int64_t duration = 0;  // 100 ns
};

class PcmFrameCutter {
 public:
  // Without a video frame duration the samples last 40 ms.
  static constexpr int64_t kDefaultVideoFrameDuration = 400000;

  // The 100-ns period of one sample frame, computed in single precision as the files of this
  // format have always been timed: 208.33332824707031 at 48 kHz.
  static double SamplePeriod(uint32_t rate);

  // The next sample from `available` bytes: one video frame's sample frames, or, on the
  // final call, the whole sample frames left (a trailing partial sample frame is not cut).
  // Nothing for a layout without a rate or frame size, and nothing before the final call
  // while the video frame duration is unknown: samples cut before it is known would not
  // match the pictures they go with.
  PcmCut Next(const PcmLayout& layout, uint32_t available, bool final, bool pcmFrameMode) const;
  // Counts the sample just cut: the cadence moves on.
  void Advance() { ++framesEmitted; }
  // A duration of 0 or below is unknown: the default applies on the final call.
  void SetVideoFrameDuration(int64_t duration) { videoFrameDuration = duration; }
  int64_t VideoFrameDuration() const { return videoFrameDuration; }
  void Reset() { framesEmitted = 0; }

 private:
  uint32_t FramesPerSample(double samplePeriod, bool pcmFrameMode) const;

  int64_t videoFrameDuration = -1;
  uint64_t framesEmitted = 0;
};
