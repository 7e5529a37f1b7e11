#include "mux/buffers/time_control_video.h"

#include <algorithm>
#include <iterator>

#include "parsers/framework/media_time.h"

namespace time_control {
namespace {

// Starts stay this far below the largest time, so that a free key always exists above them.
constexpr int64_t kLatestStart = kMissingTime - 2 * static_cast<int64_t>(CVideoTimeControlBuffer::kMaxHeldSamples);

bool IsPositiveTime(int64_t t) { return IsKnownTime(t) && t > 0; }

}  // namespace

CVideoTimeControlBuffer::~CVideoTimeControlBuffer() {
  for (auto& entry : incoming) delete entry.second.sample;
  for (Held& held : group) delete held.sample;
}

int64_t CVideoTimeControlBuffer::GetTotalDuration() const {
  const int64_t handed = CMP4Buffer::GetTotalDuration();
  return incoming.empty() ? handed : ClampedSum(handed, incomingDuration);
}

int64_t CVideoTimeControlBuffer::FreeKey(int64_t start) const {
  int64_t key = std::min(start, kLatestStart);
  for (auto it = incoming.lower_bound(key); it != incoming.end() && it->first == key; ++it) ++key;
  return key;
}

bool CVideoTimeControlBuffer::OverLimit() const {
  if (incoming.size() < 2) return false;
  const int64_t span = ClampedDifference(incoming.rbegin()->first, incoming.begin()->first);
  return incoming.size() >= kMaxHeldSamples || incomingBytes >= kMaxOpenGroupBytes ||
         incomingDuration >= kMaxOpenGroupDuration || span >= kMaxOpenGroupDuration;
}

int32_t CVideoTimeControlBuffer::AddSample(CMP4BufferedSample* sample) {
  if (!sample) return -28;
  if (!IsKnownTime(sample->start) || !IsKnownTime(sample->stop)) FixSampleTimes(*sample);
  int64_t start = sample->start;
  if (!IsKnownTime(start)) start = IsKnownTime(previousStart) ? ClampedSum(previousStart, GetSmallStep()) : 0;
  const int64_t key = FreeKey(start);
  const int64_t fallback = FrameDuration() > 0 ? FrameDuration() : GetSmallStep();
  const int64_t arrivalDuration = IsPositiveTime(sample->duration) ? sample->duration : fallback;
  try {
    incoming.emplace(key, Held{sample, nextSampleIndex, arrivalDuration});
  } catch (...) {
    return -29;  // not taken: the parser hands it again
  }
  sample->start = key;
  previousStart = key;
  ++nextSampleIndex;
  incomingBytes += sample->GetSize();
  incomingDuration = ClampedSum(incomingDuration, arrivalDuration);
  int32_t status = 0;
  if (OverLimit()) {
    // Held as long as a group may be: what came before this sample goes as if it were a
    // sync sample.
    if (MoveBefore(nextSampleIndex - 1)) status = Process(false);
  } else if (sample->sync) {
    if (announceOwnSync) referenceTime = key;
    status = ReleaseUpTo(referenceTime);
  }
  KeepStatus(status);
  return TakeKeptStatus();
}

void CVideoTimeControlBuffer::SetReferenceTime(const int64_t* time) {
  referenceTime = *time;
  KeepStatus(ReleaseUpTo(referenceTime));
}

int32_t CVideoTimeControlBuffer::ReleaseUpTo(int64_t time) {
  if (incoming.size() < 3) return 0;
  uint64_t first = UINT64_MAX;
  for (const auto& entry : incoming) first = std::min(first, entry.second.index);
  uint64_t cut = 0;
  bool found = false;
  for (const auto& entry : incoming) {
    if (entry.first > time) break;
    if (entry.second.sample->sync && entry.second.index > first && entry.second.index >= cut) {
      cut = entry.second.index;
      found = true;
    }
  }
  // Without memory for the group, it waits for the next sync sample or the end.
  return found && MoveBefore(cut) ? Process(false) : 0;
}

bool CVideoTimeControlBuffer::MoveBefore(uint64_t cut) {
  size_t count = 0;
  for (const auto& entry : incoming) count += entry.second.index < cut ? 1 : 0;
  try {
    group.reserve(group.size() + count);
  } catch (...) {
    return false;
  }
  for (auto it = incoming.begin(); it != incoming.end();) {
    if (it->second.index >= cut) {
      ++it;
      continue;
    }
    group.push_back(it->second);
    incomingBytes -= it->second.sample->GetSize();
    incomingDuration = ClampedDifference(incomingDuration, it->second.arrivalDuration);
    it = incoming.erase(it);
  }
  return true;
}

int32_t CVideoTimeControlBuffer::Process(bool final) {
  if (group.empty()) return 0;
  std::vector<int64_t> lengths;
  int32_t status = 0;
  try {
    lengths.resize(group.size());
  } catch (...) {
    status = -29;  // handed on with the times they came with
  }
  if (status == 0) status = Retime(final, &lengths);
  const int32_t released = Release();
  return status < 0 ? status : released;
}

int64_t CVideoTimeControlBuffer::LastLength(const Held& last) const {
  const int64_t start = last.sample->start;
  const int64_t step = GetSmallStep();
  if (!incoming.empty()) {
    const int64_t next = incoming.begin()->first;
    return next > start ? ClampedDifference(next, start) : step;
  }
  // The last of the stream lasts its frame: the parser's, else the record's.
  const auto* timed = dynamic_cast<const CMP4BufferedSampleEx*>(last.sample);
  const int64_t length = timed && IsPositiveTime(timed->parserDuration) ? timed->parserDuration : FrameDuration();
  return std::max(length, step);
}

int32_t CVideoTimeControlBuffer::Retime(bool final, std::vector<int64_t>* lengths) {
  // Back to back in presentation order: each sample lasts until the next one starts.
  std::vector<int64_t> starts;
  try {
    starts.resize(group.size());
  } catch (...) {
    return -29;
  }
  for (size_t i = 0; i < group.size(); ++i) {
    starts[i] = group[i].sample->start;
    const int64_t length = i + 1 < group.size() ? ClampedDifference(group[i + 1].sample->start, starts[i])
                                                : LastLength(group[i]);
    (*lengths)[i] = std::min(length, kLongestSample);
  }
  const int64_t groupEnd = ClampedSum(starts.back(), lengths->back());
  int32_t status = 0;
  while (!corrections.empty()) {
    const Correction correction = corrections.front();
    if (correction.time >= groupEnd) {
      if (!final) break;  // for a later group
      Warn("a time correction after the last video sample was dropped");
    } else {
      const int32_t applied = ApplyCorrection(correction, starts, lengths);
      if (applied < 0 && status == 0) status = applied;
    }
    corrections.pop_front();
  }
  // Output times follow on from the group before; the first group keeps its own start.
  int64_t t = started ? lastEnd : std::max<int64_t>(starts.front(), 0);
  for (size_t i = 0; i < group.size(); ++i) {
    CMP4BufferedSample& sample = *group[i].sample;
    sample.start = t;
    t = ClampedSum(t, (*lengths)[i]);
    sample.stop = t;
    sample.duration = ClampedDifference(sample.stop, sample.start);
  }
  lastEnd = t;
  started = true;
  return status;
}

// A later shift lengthens the sample presented at its time. An earlier one is taken out of
// the samples from its window's start on, [time + delta, time] widened by a frame on each
// side: the sample holding the window's start keeps what lies before it, the others keep at
// least the small step. -25 when the window's samples cannot give that much (nothing changes).
int32_t CVideoTimeControlBuffer::ApplyCorrection(const Correction& correction, const std::vector<int64_t>& starts,
                                                 std::vector<int64_t>* lengths) const {
  const size_t count = starts.size();
  // The sample at the time; a time before the group falls to its first sample.
  const auto after = std::upper_bound(starts.begin(), starts.end(), correction.time);
  const size_t at = after == starts.begin() ? 0 : static_cast<size_t>(after - starts.begin() - 1);
  if (correction.delta >= 0) {
    (*lengths)[at] = std::min(ClampedSum((*lengths)[at], correction.delta), kLongestSample);
    return 0;
  }
  const int64_t step = GetSmallStep();
  const int64_t windowEnd = ClampedSum(correction.time, WindowMargin());
  const int64_t windowStart = ClampedDifference(ClampedSum(correction.time, correction.delta), WindowMargin());
  size_t first = at;
  while (first > 0 && ClampedSum(starts[first - 1], (*lengths)[first - 1]) > windowStart) --first;
  int64_t remaining = -correction.delta;
  std::vector<int64_t> shortened(*lengths);
  for (size_t i = first; i < count && remaining > 0 && (i == first || starts[i] < windowEnd); ++i) {
    const int64_t least = std::max(step, ClampedDifference(windowStart, starts[i]));
    const int64_t taken = std::min(remaining, std::max<int64_t>(shortened[i] - least, 0));
    shortened[i] -= taken;
    remaining -= taken;
  }
  if (remaining > step) return -25;
  lengths->swap(shortened);
  return 0;
}

int32_t CVideoTimeControlBuffer::Release() {
  std::sort(group.begin(), group.end(), [](const Held& a, const Held& b) { return a.index < b.index; });
  int32_t status = 0;
  for (Held& held : group) {
    if (HandOn(held.sample) == -29) {
      delete held.sample;
      status = -29;
    }
  }
  group.clear();
  return status;
}

int32_t CVideoTimeControlBuffer::EndOfStream() {
  CMP4StreamParserBase* parser = GetParser();
  int32_t status = parser ? parser->EndOfStream() : 0;
  if (MoveBefore(UINT64_MAX)) KeepStatus(Process(true));
  // What could not be moved is lost.
  for (auto& entry : incoming) delete entry.second.sample;
  if (!incoming.empty()) KeepStatus(-29);
  incoming.clear();
  incomingBytes = 0;
  incomingDuration = 0;
  corrections.clear();
  timeShift = 0;
  lastEnd = 0;
  nextSampleIndex = 0;
  previousStart = kMissingTime;
  started = false;
  const int32_t kept = TakeEndStatus();
  return CloseLastChunk(status < 0 ? status : kept);
}

}  // namespace time_control
