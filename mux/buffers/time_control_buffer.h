// The base of the time-control buffers: what a buffer hears from the others (the last
// announced time, the pending corrections) and the hand-over of re-timed samples to the queue.
#pragma once

#include <cstdint>
#include <deque>

#include "mux/buffers/stream_buffer.h"
#include "mux/buffers/time_control.h"

namespace time_control {

// The least step by which re-timing moves a video sample, in 100 ns: a tenth of a millisecond
// over the frame rate rounded to a whole number (400 at 25 fps, 333 at 29.97 and 30). Computed
// in single precision; a period that is not positive, or a rate under 0.5 fps, gives 1.
uint32_t SmallStep(double periodSeconds);

// The longest a re-timed sample lasts: what a sample table holds (about 214 s). A time far off
// the others then cannot carry every later sample to the end of the time range.
constexpr int64_t kLongestSample = INT32_MAX;

// A shift another stream applied at a time of its input.
struct Correction {
  int64_t delta;
  int64_t time;
};

// a + b and a - b held inside the range of times (never the missing-time value).
int64_t ClampedSum(int64_t a, int64_t b);
int64_t ClampedDifference(int64_t a, int64_t b);

class CTimeControlBuffer : public CMP4Buffer {
 public:
  CTimeControlBuffer(const mp4_stream_info& record, CMP4BuffersManager* manager, CTimeControlManager* control);
  ~CTimeControlBuffer() override;

  virtual void SetReferenceTime(const int64_t* time) { referenceTime = *time; }
  // Adds the shift to the stream's running shift and queues it as a pending correction.
  void AddCorrection(int64_t delta, int64_t time);
  int32_t EndOfStream() override;

  // A lone video stream announces the times of its own sync samples.
  void SetAnnounceOwnSync() { announceOwnSync = true; }
  int64_t GetTimeShift() const { return timeShift; }
  int64_t GetReferenceTime() const { return referenceTime; }
  size_t GetPendingCorrectionCount() const { return corrections.size(); }
  // Sum of the durations of the samples handed to the queue.
  int64_t GetHandedOnDuration() const { return handedOnDuration; }

 protected:
  // Queues a re-timed sample; CMP4Buffer::AddSample's status (-29: not taken).
  int32_t HandOn(CMP4BufferedSample* sample);
  // A failure of the announce path, which has no result: the first one is kept for the next
  // AddSample or EndOfStream. Lost memory (-29) is kept for EndOfStream alone, since -29 from
  // AddSample would tell the parser that the sample was not taken.
  void KeepStatus(int32_t status);
  int32_t TakeKeptStatus();
  // The kept status, else -29 when memory was lost since the last call, else 0.
  int32_t TakeEndStatus();
  // The record's frame period in 100 ns; 0 when it has none.
  int64_t FrameDuration() const { return frameDuration; }
  uint32_t GetSmallStep() const { return smallStep; }
  // The correction window is widened by a frame only when the period gives a small step.
  int64_t WindowMargin() const { return smallStepFromPeriod ? frameDuration : 0; }

  CTimeControlManager* control;  // not owned
  int64_t lastEnd = 0;
  int64_t timeShift = 0;
  int64_t referenceTime = 0;
  std::deque<Correction> corrections;
  bool announceOwnSync = false;

 private:
  int64_t handedOnDuration = 0;
  int64_t frameDuration = 0;
  uint32_t smallStep = 1;
  bool smallStepFromPeriod = false;
  int32_t keptStatus = 0;
  bool memoryLost = false;
};

}  // namespace time_control
