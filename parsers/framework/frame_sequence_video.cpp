/*
 * Gives queued video frames their times, either end to end from runningTime or from the entries'
 * own times. Both ways sort by key, settle a frame with the help of the one after it, and restore
 * queue order so that delivery is unaffected. runningTime carries over between batches, while
 * lastStart and lastStop remember the last frame timed from marks.
 */
#include "parsers/framework/buffered_sample.h"
#include "parsers/framework/frame_sequence.h"

namespace {
CMP4BufferedSampleEx* AsTimed(const CFrameSequenceBase::Entry& entry) {
  return dynamic_cast<CMP4BufferedSampleEx*>(entry.sample);
}

// The clock only moves by known, representable amounts.
void Advance(int64_t& clock, int64_t by) {
  const int64_t advanced = AddTimes(clock, by);
  if (IsKnownTime(advanced)) clock = advanced;
}
}  // namespace

void CFrameSequenceVideo::AssignTimesSequential() {
  SortByKey();
  int64_t clock = runningTime;
  for (size_t i = 0; i < entries.size(); ++i) {
    CMP4BufferedSampleEx* sample = AsTimed(entries[i]);
    // Samples of another type have no parser clock fields; they get no time here and do not move
    // the clock.
    if (!sample) continue;
    if (!IsKnownTime(sample->parserTime)) sample->parserTime = clock;
    if (!IsKnownTime(sample->parserDuration)) {
      const CMP4BufferedSampleEx* next = i + 1 < entries.size() ? AsTimed(entries[i + 1]) : nullptr;
      sample->parserDuration = next && IsKnownTime(next->parserTime)
                                   ? TimeBetween(sample->parserTime, next->parserTime)
                                   : entries[i].duration;
    }
    Advance(clock, sample->parserDuration);
  }
  runningTime = clock;
  RestoreQueueOrder();
}

void CFrameSequenceVideo::AssignTimesFromMarks(int64_t endTime) {
  SortByKey();
  // Entries without a time of their own keep their times and take no part.
  auto nextTimed = [this](size_t from) {
    while (from < entries.size() && !IsKnownTime(entries[from].time)) ++from;
    return from;
  };
  size_t timedCount = 0;
  for (const Entry& entry : entries) timedCount += IsKnownTime(entry.time) ? 1 : 0;
  const size_t first = nextTimed(0);
  int64_t previousDuration = 0;
  for (size_t i = first; i < entries.size();) {
    const size_t next = nextTimed(i + 1);
    const int64_t t = entries[i].time;
    int64_t end = kMissingTime;
    if (next < entries.size()) {
      end = entries[next].time;
      // Equal or backward times still give a length of 1 unit: times 0, 100, 100 with endTime 300
      // yield durations 100, 1 and 200.
      if (end <= t) end = AddTimes(t, 1);
    } else if (!IsKnownTime(endTime)) {
      end = AddTimes(t, previousDuration);
    } else if (t < endTime) {
      end = endTime;
    } else if (previousDuration == 0) {
      // With no duration from an earlier frame of this batch, the previous batch's last frame
      // lends its length: after one from 500 to 600, a lone frame at 900 with endTime 900 stops at
      // 1000.
      const int64_t lastSpan = TimeBetween(lastStart, lastStop);
      const int64_t span = TimeBetween(entries[first].time, t);
      const int64_t spread = IsKnownTime(span) ? span / static_cast<int64_t>(timedCount) : 0;
      end = AddTimes(t, IsKnownTime(lastSpan) && lastSpan >= 1 ? lastSpan : spread);
    } else {
      end = AddTimes(t, previousDuration);
    }
    previousDuration = TimeBetween(t, end);
    // A length that cannot be represented becomes 0, so that stop and the next estimate stay known
    // times.
    if (!IsKnownTime(previousDuration)) {
      end = t;
      previousDuration = 0;
    }
    CMP4BufferedSample* sample = entries[i].sample;
    sample->duration = previousDuration;
    sample->stop = end;
    if (CMP4BufferedSampleEx* withClock = AsTimed(entries[i])) {
      withClock->parserTime = t;
      withClock->parserDuration = previousDuration;
    }
    lastStart = t;
    lastStop = end;
    i = next;
  }
  if (IsKnownTime(endTime)) runningTime = endTime;
  RestoreQueueOrder();
}

bool CFrameSequenceVideo::HasKey(uint32_t key) const {
  for (const Entry& entry : entries) {
    // Keys are compared at full width, so one above 32 bits never matches.
    if (entry.key == uint64_t{key}) return true;
  }
  return false;
}
