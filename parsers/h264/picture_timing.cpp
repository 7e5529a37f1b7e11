/*
 * Gives queued pictures their presentation times by walking them in picture-order-count order and
 * stepping one clock by each picture's own duration. The clock carries on from one timing pass to
 * the next. Pictures are handed on in decoding order, so one that is already timed may still wait
 * behind one that is not.
 */
#include "parsers/h264/picture_timing.h"

#include <algorithm>
#include <cmath>

#include "parsers/framework/buffered_sample.h"

namespace {

CMP4BufferedSampleEx& Picture(const CFrameSequenceBase::Entry& entry) {
  return *static_cast<CMP4BufferedSampleEx*>(entry.sample);
}

}  // namespace

ClockStep H264PictureStep(ClockStep framePeriod, float factor) {
  // Factor 1.5 on a period of 1001/30000 gives 3 halves, so 3003/60000. A factor of 0 or NaN fails
  // this test and counts as 2 halves, one period.
  const bool usable = factor >= 0.5f && factor <= 8.0f;
  const int64_t halves = usable ? std::lround(factor * 2.0f) : 2;
  ClockStep step;
  if (__builtin_mul_overflow(framePeriod.count, halves, &step.count) ||
      __builtin_mul_overflow(framePeriod.rate, 2, &step.rate)) {
    return framePeriod;
  }
  return step;
}

int32_t CH264FrameSequence::AddPicture(CMP4BufferedSampleEx* picture, uint64_t key, int64_t time,
                                       ClockStep duration) {
  const int32_t status = CFrameSequenceVideo::Add(picture, key, time, duration.Duration());
  if (status == 0) entries.back().step = duration;
  return status;
}

template <typename EntryAt>
void CH264FrameSequence::TimeInKeyOrder(size_t count, EntryAt entryAt) {
  for (size_t i = 0; i < count; ++i) {
    Entry& entry = entryAt(i);
    CMP4BufferedSampleEx& picture = Picture(entry);
    if (IsKnownTime(picture.parserTime)) {
      // Settled earlier: later pictures follow the latest settled end.
      const int64_t end = AddTimes(picture.parserTime, picture.parserDuration);
      if (IsKnownTime(end) && end > clock.Now()) clock.StartAt(end);
      continue;
    }
    picture.parserTime = clock.Now();
    // The gap between two clock readings, not the step converted on its own, so each picture ends
    // where the clock puts the next one.
    picture.parserDuration = TimeBetween(picture.parserTime, clock.After(entry.step));
    clock.Advance(entry.step);
  }
}

void CH264FrameSequence::DiscardAll() {
  CFrameSequenceVideo::DiscardAll();
  clock.StartAt(0);
}

void CH264FrameSequence::AssignTimesSequential() {
  // Index i means key order only between the sort and the restore.
  SortByKey();
  TimeInKeyOrder(entries.size(), [this](size_t i) -> Entry& { return entries[i]; });
  RestoreQueueOrder();
}

int32_t CH264FrameSequence::SettleBeyond(uint32_t reorderDepth) {
  const size_t count = entries.size();
  if (count <= 2 * size_t{reorderDepth}) return 0;
  // Sorting positions, not the queue itself, keeps this per-picture step cheap; without
  // memory for them the pictures simply wait for the next sync sample.
  try {
    keyOrder.resize(count);
  } catch (...) {
    return 0;
  }
  size_t position = 0;
  for (Entry& entry : entries) {
    // Signed, so that a negative order count sorts before 0.
    keyOrder[position] = Keyed{static_cast<int64_t>(entry.key), position, &entry};
    ++position;
  }
  std::sort(keyOrder.begin(), keyOrder.end());
  // With depth 2 and 5 pictures queued, the 3 lowest keys are timed; the 2 highest wait, as a
  // later picture may still come before them.
  TimeInKeyOrder(count - reorderDepth, [this](size_t i) -> Entry& { return *keyOrder[i].entry; });
  size_t settled = 0;
  for (const Entry& entry : entries) {
    if (!IsKnownTime(Picture(entry).parserTime)) break;
    ++settled;
  }
  return DeliverFront(settled);
}
