#include "parsers/framework/buffered_sample.h"
#include "parsers/framework/frame_sequence.h"

namespace {
// A frame without a mark time takes its parser time, else the given estimate.
void SettleTime(CFrameSequenceBase::Entry& entry, int64_t estimate) {
  if (!IsKnownTime(entry.time)) {
    const auto* timed = dynamic_cast<const CMP4BufferedSampleEx*>(entry.sample);
    entry.time = timed && IsKnownTime(timed->parserTime) ? timed->parserTime : estimate;
  }
  entry.sample->start = entry.time;
}
}  // namespace

int32_t CFrameSequenceAudio::Add(CMP4BufferedSample* sample, uint64_t key, int64_t time, int64_t duration) {
  if (entries.empty()) frontTimed = false;
  return CFrameSequenceBase::Add(sample, key, time, duration);
}

void CFrameSequenceAudio::AssignTimesSequential() {
  // The clock starts at the time of the entries an earlier batch kept, so that they keep
  // their times when they are timed again.
  int64_t clock = frontTimed ? entries.front().time : nextTime;
  for (Entry& entry : entries) {
    entry.time = clock;
    CMP4BufferedSample* sample = entry.sample;
    sample->start = clock;
    sample->stop = AddTimes(clock, entry.duration);
    sample->duration = TimeBetween(sample->start, sample->stop);
    if (IsKnownTime(sample->stop)) clock = sample->stop;
  }
  if (!entries.empty()) nextTime = entries.back().time;
  frontTimed = !entries.empty();
}

int32_t CFrameSequenceAudio::DeliverAll() {
  if (!entries.empty()) {
    // With nothing kept, the next frame follows the end of the last one handed over.
    const int64_t end = AddTimes(entries.back().time, entries.back().duration);
    if (IsKnownTime(end)) nextTime = end;
  }
  return CFrameSequenceBase::DeliverAll();
}

void CFrameSequenceAudio::AssignTimesFromMarks(int64_t) {
  if (entries.empty()) return;
  SettleTime(entries.front(), nextTime);
  for (size_t i = 1; i < entries.size(); ++i) {
    Entry& previous = entries[i - 1];
    Entry& current = entries[i];
    SettleTime(current, AddTimes(previous.time, lastDuration));
    previous.sample->stop = current.sample->start;
    previous.sample->duration = TimeBetween(previous.sample->start, previous.sample->stop);
    previous.duration = TimeBetween(previous.time, current.time);
    if (IsKnownTime(previous.duration)) lastDuration = previous.duration;
  }
  if (IsKnownTime(entries.back().time)) nextTime = entries.back().time;
  frontTimed = true;
}

void CFrameSequenceAudio::DiscardAll() {
  CFrameSequenceBase::DiscardAll();
  lastDuration = 0;
  nextTime = 0;
  frontTimed = false;
}

int32_t CFrameSequenceAudio::DeliverAllButLast() {
  return entries.size() < 2 ? 0 : DeliverFront(entries.size() - 1);
}
