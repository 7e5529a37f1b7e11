/*
 * Times queued pictures by laying their durations end to end in key order, while they leave in
 * queue order. SettleBeyond does this step by step, holding back the highest keys;
 * AssignTimesSequential times everything left. Both go through TimeInKeyOrder and continue the
 * shared runningTime, and a time once set is not changed there.
 */
#include "parsers/h264_picture_timing.h"

#include <algorithm>
#include <cmath>

#include "parsers/buffered_sample.h"

int64_t H264PictureDuration(int64_t frameDuration, float factor) {
  // Written as a negation so that a NaN factor also keeps the unscaled duration.
  if (!(factor > 0.0f)) return frameDuration;
  const float scaled = static_cast<float>(frameDuration) * factor;
  // 2^62 bounds every duration the conversion below can represent.
  if (!std::isfinite(scaled) || scaled >= 4.6e18f) return frameDuration;
  return static_cast<int64_t>(scaled);
}

template <typename EntryAt>
void CH264FrameSequence::TimeInKeyOrder(size_t count, EntryAt entryAt) {
  int64_t clock = runningTime;
  for (size_t i = 0; i < count; ++i) {
    Entry& entry = entryAt(i);
    auto* sample = dynamic_cast<CMP4BufferedSampleEx*>(entry.sample);
    if (!sample) continue;
    if (!IsKnownTime(sample->parserDuration)) sample->parserDuration = entry.duration;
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
  TimeInKeyOrder(entries.size(), [this](size_t i) -> Entry& { return entries[i]; });
  RestoreQueueOrder();
}

int32_t CH264FrameSequence::SettleBeyond(uint32_t reorderDepth) {
  if (entries.size() <= 2 * size_t{reorderDepth}) return 0;
  // Sorting positions, not the queue itself, keeps this per-picture step cheap; without
  // memory for them the pictures simply wait for the next sync sample.
  try {
    keyOrder.resize(entries.size());
  } catch (...) {
    return 0;
  }
  for (uint32_t i = 0; i < keyOrder.size(); ++i) keyOrder[i] = i;
  // Signed comparison puts negative keys first, and equal keys keep their queue order.
  std::sort(keyOrder.begin(), keyOrder.end(), [this](uint32_t a, uint32_t b) {
    const int64_t ka = static_cast<int64_t>(entries[a].key);
    const int64_t kb = static_cast<int64_t>(entries[b].key);
    return ka != kb ? ka < kb : a < b;
  });
  TimeInKeyOrder(entries.size() - reorderDepth, [this](size_t i) -> Entry& { return entries[keyOrder[i]]; });
  // Delivery stops at the first picture without a time. With depth 1 and queued keys 0, 8, 4, 2,
  // 6, the keys 0 to 6 are timed, but only the first picture leaves, since 8 is still open.
  size_t settled = 0;
  while (settled < entries.size()) {
    const auto* sample = dynamic_cast<const CMP4BufferedSampleEx*>(entries[settled].sample);
    if (sample && !IsKnownTime(sample->parserTime)) break;
    ++settled;
  }
  return DeliverFront(settled);
}
