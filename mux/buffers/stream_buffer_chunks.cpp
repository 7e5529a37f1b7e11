// The chunking rules of a stream buffer: when its queue holds a complete chunk (plain
// output) or fragment (fragmented output), and what the writers take from it.
#include <algorithm>

#include "boxes/core/box_settings.h"
#include "boxes/core/box_status.h"
#include "mux/buffers/buffers_manager.h"
#include "mux/buffers/stream_buffer.h"
#include "parsers/framework/media_time.h"

namespace {
constexpr uint32_t kSound = mp4box::FourCC("soun");
constexpr uint32_t kSubtitle = mp4box::FourCC("subt");
// Durations count 100 ns units, so this is 1 s, and the two limits below are 6 s and 5 s.
constexpr int64_t kOneSecond = 10000000;
constexpr int64_t kMaxAudioFragment = 60000000;
constexpr int64_t kShortFinalTarget = 50000000;
}  // namespace

// A group without samples or bytes leaves no record but is still reset, so a caller that needs the
// record must look at `fragments` afterwards.
void CMP4Buffer::CloseFragment() {
  if (currentGroup.HasSamples()) {
    try {
      fragments.push_back(currentGroup);
    } catch (...) {
      return;  // the group stays open and closes with the next one
    }
  }
  currentGroup = GroupRecord();
}

void CMP4Buffer::OnSampleAdded(const CMP4BufferedSample& s) {
  // Only the lead buffer publishes marks in the duration and sample-count modes. The other buffers
  // measure their chunks against those marks.
  const bool marksFromHere = !IsPcmFrameMode() && IsLeadBuffer();
  // A chunk size of 0 would never close a chunk; it counts as one sample.
  const uint32_t perChunk = std::max<uint32_t>(samplesPerChunk, 1);
  switch (chunkMode) {
    case kChunkByDuration:
      accumulatedDuration = SaturatedAdd(accumulatedDuration, s.duration);
      if (IsChunkDue()) {
        ready = true;
        if (marksFromHere) manager->PushMark(dueDuration, GetTrackId());
      }
      break;
    case kChunkBySampleCount:
      dueDuration = SaturatedAdd(dueDuration, s.duration);
      // With perChunk 4, the sample that makes samplesAdded 8 publishes the durations summed since
      // the fourth, and the sum starts again at 0.
      if (samplesAdded % perChunk == 0) {
        if (marksFromHere) manager->PushMark(dueDuration, GetTrackId());
        dueDuration = 0;
      }
      // samplesSinceChunk falls again in ReleaseSample, so it measures the backlog still to be
      // written, unlike samplesAdded above.
      if (samplesSinceChunk >= perChunk) {
        if (Fragmented()) CloseFragment();
        ready = true;
      }
      break;
    case kChunkByBytes:
      bytesGathered += s.GetSize();
      if (bytesGathered >= bytesPerChunk) {
        if (Fragmented()) CloseFragment();
        ready = true;
      }
      break;
    case kChunkByGroup:
      if (!Fragmented()) {
        // A sync sample that meets a group with some duration belongs to the next group, so it is
        // kept out of this one. StartFrom below opens the next group with it.
        if (s.sync && currentGroup.duration > 0) {
          ++chunksPending;
        } else {
          currentGroup.Add(s);
        }
        if (s.sync && chunksPending >= syncSamplesRequired && currentGroup.duration > 0) {
          manager->PushMark(currentGroup.duration, GetTrackId());
          ready = true;
          try {
            chunks.push_back(currentGroup);
          } catch (...) {
          }
          currentGroup.StartFrom(s);
        }
      } else if (currentGroup.extraSyncSamples >= syncSamplesRequired && currentGroup.count > 3 && s.sync) {
        // In fragmented output the current group already counts this sync sample, so it is taken
        // out again to let the fragment end just before it. With more than 3 counted, at least 3
        // remain. The work is done on a copy because the exit below must leave the group as it
        // was.
        GroupRecord before = currentGroup;
        before.Remove(s);
        // Under 1 s the group stays open with the sync sample inside, and the cut is tried again
        // at the next one.
        if (InCollectingProfile() && before.duration < kOneSecond) break;
        currentGroup = before;
        manager->PushMark(currentGroup.duration, GetTrackId());
        CloseFragment();
        currentGroup.StartFrom(s);
        ready = true;
      } else if (currentGroup.duration >= kMaxOpenGroupDuration || currentGroup.size >= kMaxOpenGroupBytes) {
        // Here the current sample stays in the closing fragment. The next group starts empty and
        // may begin with a sample that is not a sync sample.
        manager->PushMark(currentGroup.duration, GetTrackId());
        CloseFragment();
        ready = true;
      }
      break;
    default:
      break;  // collected fragments are closed by their buffer
  }
}

bool CMP4Buffer::IsChunkDue() {
  if (samples.empty()) return false;
  const int64_t due = manager->NextDueTime(GetTrackId());
  const bool sonyPcm = Settings().bIsSonyPcm != 0;
  if (sonyPcm || Fragmented()) {
    // While there is video but no mark yet, nothing can be due, because the mark decides where
    // this stream is cut.
    if (!manager->HasMarks() && manager->HasVideoStream()) return false;
    // With a period of 200000 and 1000000 due, 900001 accumulated lacks 99999 and is due, while
    // 900000 lacks exactly half a frame and is not. Fragmented output outside this mode needs the
    // full time.
    const int64_t f = GetFrameDuration();
    // In the PCM frame mode a chunk is due once it lacks less than half a frame.
    return !(accumulatedDuration < due && (!sonyPcm || due - accumulatedDuration >= f / 2));
  }
  return accumulatedDuration >= due;
}

bool CMP4Buffer::IsChunkComplete() const {
  if (samples.empty()) return false;
  switch (chunkMode) {
    case kChunkByDuration: return dueDuration <= accumulatedDuration;
    case kChunkBySampleCount: return samplesPerChunk <= samples.size();
    case kChunkByGroup:
    case kChunkCollected: return syncSamplesRequired <= chunksPending;
    default: return false;
  }
}

// Nothing leaves the queue here, but `carry` changes, so ask once per chunk. With 100 due and
// samples of 30, the first call counts 4 and carries 20; a second call with the same due time
// would count only 3.
int32_t CMP4Buffer::GetChunkInfo(uint32_t* count, uint32_t* bytes, uint32_t limit) {
  *count = 0;
  *bytes = 0;
  if (samples.empty()) {
    samplesSinceChunk = 0;
    return 0;
  }
  int64_t due = manager->NextDueTime(GetTrackId());
  if (!IsKnownTime(due)) due = dueDuration;
  const mp4_box_settings& settings = Settings();
  const bool groupMode = chunkMode == kChunkByGroup || chunkMode == kChunkCollected;
  // The group modes answer from the recorded chunks and ignore `limit`. Without a closed chunk the
  // counts stay 0 and the status is still 0.
  if ((settings.bISForSonyPSP || settings.bIsSonyPcm) && groupMode) {
    if (!chunks.empty()) {
      *count = chunks.front().count;
      *bytes = chunks.front().size;
    }
    return 0;
  }
  if (groupMode) return -28;
  int64_t gathered = carry;
  uint64_t total = 0;
  // If the queue runs out before a limit is met, the whole queue is reported and `carry` keeps its
  // value.
  for (const CMP4BufferedSample* sample : samples) {
    if (limit != 0 && !settings.bISForSonyPSP && *count >= limit) break;
    ++*count;
    total += sample->GetSize();
    largestSampleDuration = std::max(largestSampleDuration, sample->duration);
    if (chunkMode == kChunkByDuration) {
      gathered = SaturatedAdd(gathered, sample->duration);
      if (settings.bIsSonyPcm) {
        // The chunk stops at the sample nearest to the due time: with 100 due and samples of 30,
        // three gather 90, and the missing 10 is less than half a sample.
        if (due - gathered < (gathered / *count) / 2) {
          carry = SaturatedAdd(carry, due - gathered);
          break;
        }
      } else if (gathered >= due) {
        carry = gathered - due;
        break;
      }
    } else if (chunkMode == kChunkBySampleCount) {
      if (*count >= samplesPerChunk) break;
    } else if (total >= bytesPerChunk) {
      break;
    }
  }
  *bytes = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
  return 0;
}

SampleBlock CMP4Buffer::ReleaseSample(bool releaseData) {
  if (samples.empty()) return nullptr;
  CMP4BufferedSample* oldest = samples.front();
  // In fragmented output CutAudioFragment subtracts the whole cut at once, so subtracting here as
  // well would count the sample twice.
  if (chunkMode == kChunkByDuration && !Fragmented()) accumulatedDuration -= oldest->duration;
  SampleBlock data;
  if (!releaseData) data = oldest->DetachData();
  delete oldest;
  samples.pop_front();
  // Bytes are handed over from the front of the queue, so while this count is above 0 the removed
  // sample was one of those counted.
  if (handedOverCount > 0) --handedOverCount;
  if (samplesSinceChunk > 0) --samplesSinceChunk;
  const mp4_box_settings& settings = Settings();
  // This test can only clear `ready`. In the PSP mode the value is worked out afresh below and may
  // also become true.
  if (samples.empty() || (chunkMode == kChunkBySampleCount && samplesSinceChunk < samplesPerChunk) ||
      (chunkMode == kChunkByDuration && accumulatedDuration < manager->NextDueTime(GetTrackId()))) {
    ready = false;
  }
  if (settings.bISForSonyPSP) ready = IsChunkComplete();
  if (settings.bIsSonyPcm && GetHandler() == kSound && !manager->HasMarks()) ready = false;
  return data;
}

void CMP4Buffer::FinishChunk() {
  if (parser) parser->PopPendingEntry();
  const mp4_box_settings& settings = Settings();
  if ((settings.bISForSonyPSP || settings.bIsSonyPcm) && !chunks.empty()) {
    if (chunksPending > 0) --chunksPending;
    chunks.pop_front();
    ready = IsChunkComplete();
  }
}

void CMP4Buffer::UpdateReady() {
  switch (chunkMode) {
    case kChunkByDuration:
      ready = IsChunkDue();
      return;
    case kChunkBySampleCount:
    case kChunkByBytes:
      ready = samplesSinceChunk >= samplesPerChunk;
      if (ready && Fragmented()) CloseFragment();
      return;
    default:
      break;
  }
  // In the group modes a `ready` already set stays set; only the duration and count modes above
  // overwrite it.
  if (ready) return;
  const uint32_t extra = currentGroup.extraSyncSamples;
  // With 1 required, one extra sync sample is enough only if CountSyncSamples gives at least 2,
  // while two extra pass without that check.
  if (extra < syncSamplesRequired || (extra == syncSamplesRequired && CountSyncSamples() <= syncSamplesRequired)) {
    return;
  }
  if (!Fragmented()) {
    ready = currentGroup.duration > 0;
  } else if (currentGroup.count > 3) {
    ready = !InCollectingProfile() || currentGroup.duration >= kOneSecond;
  }
}

int32_t CMP4Buffer::EndOfStream() { return CloseLastChunk(parser ? parser->EndOfStream() : 0); }

int32_t CMP4Buffer::CloseLastChunk(int32_t status) {
  const mp4_box_settings& settings = Settings();
  if (IsLeadBuffer()) {
    const bool groupMode = chunkMode == kChunkByGroup || chunkMode == kChunkCollected;
    if (Fragmented() && currentGroup.duration != 0) {
      manager->PushMark(currentGroup.duration, GetTrackId());
      ready = true;
      CloseFragment();
    } else if ((settings.bISForSonyPSP || settings.bIsSonyPcm) && groupMode && !samples.empty()) {
      manager->PushMark(currentGroup.duration, GetTrackId());
      ready = true;
      try {
        chunks.push_back(currentGroup);
        ++chunksPending;
      } catch (...) {
        if (status == 0) status = -29;  // the last chunk cannot be recorded
      }
      currentGroup = GroupRecord();
    }
    if (!samples.empty() && Fragmented() && GetHandler() == kSound) {
      ready = true;
      manager->PushMark(accumulatedDuration, GetTrackId());
    }
  }
  // UpdateReady may clear the flag in some modes, so it must not run once the last chunk has been
  // declared ready.
  if (!ready) UpdateReady();
  return status < 0 ? status : 0;
}

// The record returned stays at the front of `fragments`, so asking again gives the same one until
// it is popped. Sound chunked by duration is cut only on request, when no closed fragment is
// waiting.
bool CMP4Buffer::GetFragmentInfo(bool final, GroupRecord* out) {
  if (GetHandler() != kSound || chunkMode != kChunkByDuration) {
    if (GetHandler() == kSubtitle) {
      if (samples.empty() || fragments.empty()) return false;
    } else {
      manager->NextDueTime(GetTrackId());
      if (fragments.empty()) return false;
    }
    *out = fragments.front();
    return true;
  }
  if ((!final && !manager->HasMarks() && manager->HasVideoStream()) || !fragments.empty() || samples.empty()) {
    if (fragments.empty()) return false;
    *out = fragments.front();
    return true;
  }
  return CutAudioFragment(final, out);
}

bool CMP4Buffer::CutAudioFragment(bool final, GroupRecord* out) {
  int64_t target = manager->HasMarks() ? manager->NextDueTime(GetTrackId())
                                       : std::min(accumulatedDuration, kMaxAudioFragment);
  // At the end a target under 1 s is raised if more is queued: 3 s accumulated gives 1 s, 8 s
  // gives 5 s.
  if (final && target < kOneSecond && accumulatedDuration > target) {
    target = accumulatedDuration < 0 || accumulatedDuration >= kMaxAudioFragment ? kShortFinalTarget : kOneSecond;
  }
  GroupRecord cut;
  // The carry evens out cuts that miss their target: after 2.02 s for a target of 2 s it is -0.02
  // s, so the next 2 s target is met at 1.98 s.
  const int64_t goal = SaturatedAdd(target, fragmentCarry);
  bool found = false;
  size_t taken = 0;
  for (const CMP4BufferedSample* sample : samples) {
    cut.Add(*sample);
    ++taken;
    // A cut must last from 1 s to 6 s, so a goal above 6 s finds none.
    if (cut.duration >= goal && cut.duration >= kOneSecond && cut.duration <= kMaxAudioFragment) {
      found = true;
      break;
    }
  }
  if (found) {
    // The counts are unsigned, so the subtraction is capped to keep them from wrapping below 0.
    currentGroup.count -= std::min(currentGroup.count, cut.count);
    currentGroup.duration -= cut.duration;
    currentGroup.size -= std::min(currentGroup.size, cut.size);
    accumulatedDuration -= cut.duration;
    try {
      fragments.push_back(cut);
    } catch (...) {
      return false;
    }
    fragmentCarry += target - cut.duration;
    // A cut was found, so `taken` is at least 1. The remaining group starts where this last sample
    // stops.
    const CMP4BufferedSample& last = *samples[taken - 1];
    currentGroup.start = last.stop;
    *out = cut;
    return true;
  }
  // When no regular cut fits at the end, the whole remaining group goes out as one fragment, even
  // under 1 s.
  if (final && currentGroup.duration >= 1 && fragments.empty()) {
    CloseFragment();
    if (fragments.empty()) return false;
    *out = fragments.front();
    return true;
  }
  return false;
}
