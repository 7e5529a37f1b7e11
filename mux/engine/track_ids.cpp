/*
 * Numbers tracks by the scheme the mode flags select at each call: ISMA is tested first, then PSP,
 * then Sony PCM, and generic numbering is the rest. Generic numbers rise from 1 around those
 * claimed by host records. Assign also counts the track, while Reserve and Claim leave the counts
 * alone.
 */
#include "mux/engine/track_ids.h"

#include <algorithm>

#include "boxes/core/box_status.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

enum class Kind { kVideo, kAudio, kOther };

Kind KindOf(uint32_t handler) {
  if (handler == FourCC("vide")) return Kind::kVideo;
  if (handler == FourCC("soun")) return Kind::kAudio;
  return Kind::kOther;
}

}  // namespace

bool TrackIdAllocator::Generic() const {
  return !settings_.bIsISMACompatibility && !settings_.bISForSonyPSP && !settings_.bIsSonyPcm;
}

bool TrackIdAllocator::Claimed(uint32_t track_id) const {
  return std::find(claimed_.begin(), claimed_.end(), track_id) != claimed_.end();
}

// With 2 claimed, successive calls give 1, then 3.
uint32_t TrackIdAllocator::NextGeneric() {
  do {
    ++last_generic_;
  } while (Claimed(last_generic_));
  return last_generic_;
}

uint32_t TrackIdAllocator::Reserve() { return Generic() ? NextGeneric() : 0; }

bool TrackIdAllocator::Claim(uint32_t track_id) {
  if (!Generic()) return true;
  // Numbers at or below the last one handed out are refused even if they were skipped, so a claim
  // has to come before the numbering passes it.
  if (track_id <= last_generic_ || Claimed(track_id)) return false;
  claimed_.push_back(track_id);  // an allocation failure ends as the engine's -29
  return true;
}

int32_t TrackIdAllocator::Assign(uint32_t handler, uint32_t* track_id, uint32_t reserved) {
  const Kind kind = KindOf(handler);
  // Each kind has its own run here, so two audio tracks and a video get 101, 102 and 201; only the
  // total is counted.
  if (settings_.bIsISMACompatibility) {
    if (kind == Kind::kVideo) *track_id = next_isma_video_++;
    if (kind == Kind::kAudio) *track_id = next_isma_audio_++;
    if (kind == Kind::kOther) *track_id = next_isma_other_++;
  } else if (settings_.bISForSonyPSP) {
    // The first video and the first audio stream are tracks 1 and 2 in their order; any
    // other stream follows them (the file then falls back to generic output).
    uint8_t& count = kind == Kind::kVideo ? counts_.video : kind == Kind::kAudio ? counts_.audio : counts_.other;
    // The total is raised only at the end, so the first track gets 0 + 1.
    ++count;
    *track_id = uint32_t{counts_.total} + 1;
  } else if (settings_.bIsSonyPcm) {
    // Audio starts at 2, leaving 1 to video; another kind gets no number but still adds to the
    // total.
    if (kind == Kind::kVideo) {
      counts_.video = 1;
      *track_id = 1;
    } else if (kind == Kind::kAudio) {
      *track_id = uint32_t{++counts_.audio} + 1;
    }
  } else {
    uint8_t& count = kind == Kind::kVideo ? counts_.video : kind == Kind::kAudio ? counts_.audio : counts_.other;
    ++count;
    *track_id = reserved != 0 ? reserved : NextGeneric();
  }
  // AllStreamsSetUp compares this total with the number of announced streams.
  ++counts_.total;
  return 0;
}

void TrackIdAllocator::Reset() {
  counts_ = TrackCounts();
  last_generic_ = 0;
  claimed_.clear();
  next_isma_video_ = kFirstIsmaVideo;
  next_isma_audio_ = kFirstIsmaAudio;
  next_isma_other_ = kFirstIsmaOther;
}

}  // namespace mp4mux
