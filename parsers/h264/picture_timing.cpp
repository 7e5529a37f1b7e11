#include "parsers/h264/picture_timing.h"

#include <algorithm>
#include <cmath>

#include "parsers/framework/buffered_sample.h"

namespace {

CMP4BufferedSampleEx& Picture(const CFrameSequenceBase::Entry& entry) {
  return *static_cast<CMP4BufferedSampleEx*>(entry.sample);
}

}  // namespace

int64_t H264PictureDuration(int64_t frameDuration, float factor) {
  if (!(factor > 0.0f)) return frameDuration;
  const float scaled = static_cast<float>(frameDuration) * factor;
  // 2^62 bounds every duration the conversion below can represent.
  if (!std::isfinite(scaled) || scaled >= 4.6e18f) return frameDuration;
  return static_cast<int64_t>(scaled);
}

int32_t CH264FrameSequence::AddPicture(CMP4BufferedSampleEx* picture, uint64_t key, int64_t time, int64_t duration) {
  return CFrameSequenceVideo::Add(picture, key, time, duration);
}

template <typename EntryAt>
void CH264FrameSequence::TimeInKeyOrder(size_t count, EntryAt entryAt) {
  int64_t clock = runningTime;
  for (size_t i = 0; i < count; ++i) {
    Entry& entry = entryAt(i);
    CMP4BufferedSampleEx& picture = Picture(entry);
    if (!IsKnownTime(picture.parserDuration)) picture.parserDuration = entry.duration;
    if (IsKnownTime(picture.parserTime)) {
      // Settled earlier: later pictures follow the latest settled end.
      clock = std::max(clock, AddTimes(picture.parserTime, picture.parserDuration));
      continue;
    }
    picture.parserTime = clock;
    const int64_t next = AddTimes(clock, picture.parserDuration);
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
    keyOrder[position] = Keyed{static_cast<int64_t>(entry.key), position, &entry};
    ++position;
  }
  std::sort(keyOrder.begin(), keyOrder.end());
  TimeInKeyOrder(count - reorderDepth, [this](size_t i) -> Entry& { return *keyOrder[i].entry; });
  size_t settled = 0;
  for (const Entry& entry : entries) {
    if (!IsKnownTime(Picture(entry).parserTime)) break;
    ++settled;
  }
  return DeliverFront(settled);
}
