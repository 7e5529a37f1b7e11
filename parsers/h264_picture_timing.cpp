#include "parsers/h264_picture_timing.h"

#include <algorithm>
#include <cmath>

#include "parsers/buffered_sample.h"

int64_t H264PictureDuration(int64_t frameDuration, float factor) {
  if (!(factor > 0.0f)) return frameDuration;
  const float scaled = static_cast<float>(frameDuration) * factor;
  // 2^62 bounds every duration the conversion below can represent.
  if (!std::isfinite(scaled) || scaled >= 4.6e18f) return frameDuration;
  return static_cast<int64_t>(scaled);
}

void CH264FrameSequence::TimeSortedPrefix(size_t count) {
  int64_t clock = runningTime;
  for (size_t i = 0; i < count && i < entries.size(); ++i) {
    auto* sample = dynamic_cast<CMP4BufferedSampleEx*>(entries[i].sample);
    if (!sample) continue;
    if (!IsKnownTime(sample->parserDuration)) sample->parserDuration = entries[i].duration;
    if (IsKnownTime(sample->parserTime)) {
      // Settled earlier: later pictures follow the latest settled end.
      clock = std::max(clock, AddTimes(sample->parserTime, sample->parserDuration));
      continue;
    }
    sample->parserTime = clock;
    const int64_t next = AddTimes(clock, sample->parserDuration);
    if (IsKnownTime(next)) clock = next;
  }
  runningTime = clock;
}

void CH264FrameSequence::AssignTimesSequential() {
  SortByKey();
  TimeSortedPrefix(entries.size());
  RestoreQueueOrder();
}

int32_t CH264FrameSequence::SettleBeyond(uint32_t reorderDepth) {
  if (entries.size() <= 2 * size_t{reorderDepth}) return 0;
  SortByKey();
  TimeSortedPrefix(entries.size() - reorderDepth);
  RestoreQueueOrder();
  size_t settled = 0;
  while (settled < entries.size()) {
    const auto* sample = dynamic_cast<const CMP4BufferedSampleEx*>(entries[settled].sample);
    if (sample && !IsKnownTime(sample->parserTime)) break;
    ++settled;
  }
  return DeliverFront(settled);
}
