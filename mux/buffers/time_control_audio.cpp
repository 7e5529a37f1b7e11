/*
 * Closes gaps and overlaps between audio samples by adding a running shift to their times, then
 * reports that shift to the other streams. Two time lines are in play: lastEnd and the announced
 * times are input times, while the sample handed on carries shifted ones.
 */
#include "mux/buffers/time_control_audio.h"

#include <algorithm>
#include <cstdlib>

#include "parsers/framework/media_time.h"

namespace time_control {

int64_t CAudioTimeControlBuffer::FrameLength(const CMP4BufferedSample& sample, int64_t start) const {
  const auto* timed = dynamic_cast<const CMP4BufferedSampleEx*>(&sample);
  if (timed && IsKnownTime(timed->parserDuration) && timed->parserDuration > 0) return timed->parserDuration;
  // A stop at or before the start is as good as none.
  if (IsKnownTime(sample.stop) && sample.stop > start) return ClampedDifference(sample.stop, start);
  return FrameDuration() > 0 ? FrameDuration() : 1;
}

int32_t CAudioTimeControlBuffer::AddSample(CMP4BufferedSample* sample) {
  if (!sample) return -28;
  const int64_t arrivedStart = sample->start;
  const int64_t arrivedStop = sample->stop;
  const int64_t arrivedDuration = sample->duration;
  const int64_t start = IsKnownTime(arrivedStart) ? arrivedStart : lastEnd;
  const int64_t stop = ClampedSum(start, std::min(FrameLength(*sample, start), kLongestSample));
  if (start < 0 || stop < 0) {
    delete sample;
    return TakeKeptStatus();
  }
  // With lastEnd 100 and timeShift 0, a sample arriving at 150 for 100 gives gap -50 and goes out
  // as 100 to 200. lastEnd becomes 250, so a sample arriving at 250 has gap 0 and goes out at 200.
  const int64_t origin = started ? lastEnd : start;
  const int64_t gap = ClampedDifference(origin, start);
  const int64_t shift = ClampedSum(timeShift, gap);
  sample->start = ClampedSum(start, shift);
  sample->stop = ClampedSum(stop, shift);
  sample->duration = ClampedDifference(sample->stop, sample->start);
  const int32_t status = HandOn(sample);
  if (status == -29) {
    // Not taken: the parser hands the sample again, as it arrived.
    sample->start = arrivedStart;
    sample->stop = arrivedStop;
    sample->duration = arrivedDuration;
    return -29;
  }
  // State moves only once the sample is taken, so one handed again after -29 meets the same
  // lastEnd and timeShift.
  started = true;
  timeShift = shift;
  lastEnd = stop;
  const uint32_t id = GetTrackId();
  if (++sampleCounter == kAnnounceEvery) {
    sampleCounter = 0;
    control->AnnounceTime(&id, &start);
  }
  pendingJump = ClampedSum(pendingJump, gap);
  // A sample that arrived without a stop counts with the duration it was given.
  const bool hasStop = IsKnownTime(arrivedStop) && arrivedStop > start && IsKnownTime(arrivedDuration);
  const int64_t duration = hasStop ? arrivedDuration : stop - start;
  // Small gaps add up until they exceed half a sample: at duration 200, gaps of -60 and -60 are
  // announced together as -120.
  if (std::llabs(pendingJump) > duration / 2) {
    control->AnnounceShift(&id, &pendingJump, &start);
    pendingJump = 0;
  }
  const int32_t kept = TakeKeptStatus();
  return kept < 0 ? kept : status;
}

int32_t CAudioTimeControlBuffer::EndOfStream() {
  const int32_t status = CTimeControlBuffer::EndOfStream();
  // Read after the flush, which may still add samples, and announced before the reset below.
  const int64_t end = lastEnd;
  const uint32_t id = GetTrackId();
  control->AnnounceTime(&id, &end);
  sampleCounter = 0;
  pendingJump = 0;
  lastEnd = 0;
  started = false;
  const int32_t kept = TakeEndStatus();
  return kept < 0 ? kept : status;
}

}  // namespace time_control
