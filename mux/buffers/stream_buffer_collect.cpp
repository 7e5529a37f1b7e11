#include "mux/buffers/stream_buffer_collect.h"

#include <vector>

#include "mux/buffers/buffers_manager.h"
#include "parsers/framework/media_time.h"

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
    if (!collected.empty() && collected.back() == sample) collected.pop_back();
    return -29;  // not taken: the parser keeps it and hands it over again
  }
  collectedGroup.Add(*sample);
  if (!sample->sync) return 0;
  // The sample is collected whatever Regroup finds; a regrouping that ran out of memory is
  // done again at the next sync sample or at the end.
  const int32_t status = Regroup();
  return status == -29 ? 0 : status;
}

int32_t CCollectBuffered::HandOver(const CMP4BufferedSample* end) {
  int32_t status = 0;
  while (!collected.empty() && collected.front() != end) {
    CMP4BufferedSample* sample = collected.front();
    collectedGroup.Remove(*sample);
    const int32_t added = CMP4Buffer::AddSample(sample);
    if (added == -29) {
      // Still collected; the fragment closes when the hand-over is done again.
      collectedGroup.Add(*sample);
      return -29;
    }
    collected.pop_front();
    if (!syncEntries.empty() && syncEntries.front() == sample) syncEntries.pop_front();
    if (added < 0 && status == 0) status = added;
  }
  manager->PushMark(currentGroup.duration, GetTrackId());
  ready = true;
  CloseFragment();
  return status;
}

int32_t CCollectBuffered::Regroup() {
  if (collectedGroup.duration < kRegroupAfter || syncEntries.empty()) return 0;
  auto startOf = [this](size_t i) { return syncEntries[i]->start; };
  auto fits = [](int64_t length) { return length >= kMinFragment && length <= kMaxFragment; };
  std::vector<size_t> cuts;  // sync entries at which the chosen fragments end
  size_t fragmentStart = 0;
  for (size_t j = 1; j < syncEntries.size(); ++j) {
    if (startOf(j) - startOf(fragmentStart) <= kMaxFragment) continue;
    const size_t end = j - 1;
    if (startOf(end) - startOf(fragmentStart) < kMinFragment) {
      // A group longer than 3.003 s, or a first fragment under 1 s, cannot be cut.
      if (cuts.empty()) return -25;
      if (end == fragmentStart) break;
      // Too short after the last cut: move that cut to a sync sample that leaves both the
      // fragment before it and the one up to `end` between 1 s and 3.003 s.
      const size_t previousStart = cuts.size() > 1 ? cuts[cuts.size() - 2] : 0;
      size_t moved = previousStart + 1;
      while (moved < end && !(fits(startOf(moved) - startOf(previousStart)) && fits(startOf(end) - startOf(moved)))) {
        ++moved;
      }
      if (moved == end) break;  // the fragments chosen so far go; the rest waits for more samples
      cuts.back() = moved;
    }
    try {
      cuts.push_back(end);
    } catch (...) {
      return -29;
    }
    fragmentStart = end;
  }
  if (cuts.size() < 2) return 0;
  // Handing over removes sync entries from the front: take the cut samples first.
  std::vector<const CMP4BufferedSample*> ends;
  try {
    for (size_t cut : cuts) ends.push_back(syncEntries[cut]);
  } catch (...) {
    return -29;
  }
  int32_t status = 0;
  for (const CMP4BufferedSample* end : ends) {
    const int32_t handed = HandOver(end);
    if (handed == -29) return -29;
    if (handed < 0 && status == 0) status = handed;
  }
  return status;
}

int32_t CCollectBuffered::EndOfStream() {
  int32_t status = CMP4Buffer::EndOfStream();
  if (collected.empty()) return status;
  auto keep = [&status](int32_t result) {
    if (result < 0 && status == 0) status = result;
  };
  if (collectedGroup.duration <= kMaxFragment && IsLeadBuffer()) {
    keep(HandOver(nullptr));
    return status;
  }
  bool cut = true;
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
        at = sync;
      }
      if (at && at != collected.front()) {
        const int32_t handed = HandOver(at);
        keep(handed);
        cut = handed != -29;  // without memory the rest goes out as one
        break;
      }
      previous = sync;
    }
  }
  keep(HandOver(nullptr));
  return status;
}
