/*
 * Queues samples with their times and passes them to the sink from the front. Entries hold raw
 * pointers, so code that drops an entry must also delete its sample or pass it on. The arrival
 * number from Add lets a subclass sort by key, set times and then restore the order before
 * delivery.
 */
#include "parsers/framework/frame_sequence.h"

#include <algorithm>

#include "parsers/framework/buffered_sample.h"
#include "parsers/framework/parser_callback.h"

CFrameSequenceBase::~CFrameSequenceBase() {
  for (Entry& entry : entries) delete entry.sample;
}

void CFrameSequenceBase::MoveFrom(CFrameSequenceBase& other) {
  if (&other == this) return;
  DiscardAll();
  entries = std::move(other.entries);
  // The move takes the vector but only copies the head index; clear sets that back to 0 so that
  // other's queue can be used again.
  other.entries.clear();
  runningTime = other.runningTime;
  sink = other.sink;
  tag = other.tag;
  arrivals = other.arrivals;
  other.DiscardAll();
}

int32_t CFrameSequenceBase::Add(CMP4BufferedSample* sample, uint64_t key, int64_t time, int64_t duration) {
  try {
    entries.push_back(Entry{key, time, duration, sample, arrivals, ClockStep{}});
  } catch (...) {
    return -29;
  }
  ++arrivals;
  return 0;
}

int32_t CFrameSequenceBase::DeliverFront(size_t count) {
  int32_t status = 0;
  for (size_t i = 0; i < count && !entries.empty(); ++i) {
    CMP4BufferedSample* sample = entries.front().sample;
    const int32_t delivered = sink ? sink->AddSample(sample) : 0;
    // Refused for memory: it stays first in the queue, and later deliveries keep the order.
    if (delivered == -29) return -29;
    // The sink keeps the sample even when it returned another error, so only the case without a
    // sink deletes it.
    entries.pop_front();
    if (!sink) delete sample;
    if (delivered < 0 && status == 0) status = delivered;
  }
  return status;
}

int32_t CFrameSequenceBase::DeliverAll() { return DeliverFront(entries.size()); }

void CFrameSequenceBase::DiscardAll() {
  for (Entry& entry : entries) delete entry.sample;
  entries.clear();
  runningTime = 0;
}

void CFrameSequenceBase::SortByKey() {
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // Keys compare as signed, so one with all bits set counts as -1 and sorts before 0. std::sort
    // is not stable, hence the arrival tie-break.
    const int64_t ka = static_cast<int64_t>(a.key);
    const int64_t kb = static_cast<int64_t>(b.key);
    return ka != kb ? ka < kb : a.arrival < b.arrival;
  });
}

void CFrameSequenceBase::RestoreQueueOrder() {
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.arrival < b.arrival; });
}
