/*
 * Holds samples back until sync samples offer good places to cut, then passes them to the base
 * buffer one fragment at a time. AddSample queues and, on each sync sample, lets Regroup look for
 * cuts; EndOfStream splits and flushes what is left. Both go through HandOver. The collected queue
 * owns its samples and syncEntries only points into it, so the two must shrink together.
 */
#include "mux/stream_buffer_collect.h"

#include <vector>

#include "mux/buffers_manager.h"
#include "parsers/media_time.h"

CCollectBuffered::~CCollectBuffered() {
  for (CMP4BufferedSample* sample : collected) delete sample;
}

bool CCollectBuffered::Collects() const {
  return (chunkMode == kChunkByGroup || chunkMode == kChunkCollected) && InCollectingProfile();
}

int32_t CCollectBuffered::AddSample(CMP4BufferedSample* sample) {
  if (!sample || !Collects()) return CMP4Buffer::AddSample(sample);
  if (!IsKnownTime(sample->stop)) FixSampleTimes(*sample);
  try {
    collected.push_back(sample);
    if (sample->sync) syncEntries.push_back(sample);
  } catch (...) {
    // When the second push fails, the sample is already queued and must come off before the
    // delete, or the destructor would delete it again.
    if (!collected.empty() && collected.back() == sample) collected.pop_back();
    delete sample;
    return -29;
  }
  collectedGroup.Add(*sample);
  return sample->sync ? Regroup() : 0;
}

// Passes on samples from the front up to but not including end; null passes on everything. A
// failure does not stop the loop: the first negative status is kept and returned.
int32_t CCollectBuffered::HandOver(const CMP4BufferedSample* end) {
  int32_t status = 0;
  while (!collected.empty() && collected.front() != end) {
    CMP4BufferedSample* sample = collected.front();
    collected.pop_front();
    collectedGroup.Remove(*sample);
    if (!syncEntries.empty() && syncEntries.front() == sample) syncEntries.pop_front();
    const int32_t added = CMP4Buffer::AddSample(sample);
    if (added < 0 && status == 0) status = added;
  }
  manager->PushMark(currentGroup.duration, GetTrackId());
  ready = true;
  CloseFragment();
  return status;
}

// Cuts at the last sync sample within kMaxFragment of the fragment's start. If the limits were 4
// and 10, sync samples at 0, 4, 9, 13, 18 and 22 would give cuts at 9 (13 is too far from 0) and
// 18 (22 is too far from 9).
int32_t CCollectBuffered::Regroup() {
  if (collectedGroup.duration < kRegroupAfter || syncEntries.empty()) return 0;
  std::vector<const CMP4BufferedSample*> cuts;
  const CMP4BufferedSample* fragmentStart = syncEntries.front();
  for (size_t j = 1; j < syncEntries.size(); ++j) {
    if (syncEntries[j]->start - fragmentStart->start <= kMaxFragment) continue;
    const CMP4BufferedSample* end = syncEntries[j - 1];
    const int64_t length = end->start - fragmentStart->start;
    if (length < kMinFragment) {
      if (cuts.empty()) return -25;
      break;  // the fragments chosen so far go; the rest waits for more samples
    }
    cuts.push_back(end);
    fragmentStart = end;
  }
  // With fewer than two cuts nothing is handed over, and the search starts afresh at a later sync
  // sample.
  if (cuts.size() < 2) return 0;
  int32_t status = 0;
  // Each cut stays queued as the first sample of the next fragment, so the later pointers remain
  // valid.
  for (const CMP4BufferedSample* cut : cuts) {
    const int32_t handed = HandOver(cut);
    if (handed < 0 && status == 0) status = handed;
  }
  return status;
}

int32_t CCollectBuffered::EndOfStream() {
  int32_t status = CMP4Buffer::EndOfStream();
  if (collected.empty()) return status;
  if (collectedGroup.duration <= kMaxFragment && IsLeadBuffer()) return HandOver(nullptr);
  auto keep = [&status](int32_t result) {
    if (result < 0 && status == 0) status = result;
  };
  bool cut = true;
  // Every cut changes the front sample, so the scan restarts. It ends because a cut is never the
  // front itself and so removes at least one sample.
  while (cut && !syncEntries.empty()) {
    cut = false;
    const int64_t first = collected.front()->start;
    const int64_t last = collected.back()->start;
    const CMP4BufferedSample* previous = nullptr;
    for (const CMP4BufferedSample* sync : syncEntries) {
      const int64_t since = sync->start - first;
      const CMP4BufferedSample* at = nullptr;
      if (since > kMaxFragment) {
        at = previous;
      } else if (last - sync->start <= kMaxFragment && since >= kMinFragment) {
        // Cuts here when the rest fits one fragment. With limits 4 and 10, sync samples at 0, 5
        // and 8 and a last start of 12, the cut falls at 5.
        at = sync;
      }
      if (at && at != collected.front()) {
        keep(HandOver(at));
        cut = true;
        break;
      }
      previous = sync;
    }
  }
  keep(HandOver(nullptr));
  return status;
}
