#include "mux/engine/track_ids.h"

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

uint32_t TrackIdAllocator::Reserve() { return Generic() ? ++last_generic_ : 0; }

int32_t TrackIdAllocator::Assign(uint32_t handler, uint32_t* track_id, uint32_t reserved) {
  const Kind kind = KindOf(handler);
  if (settings_.bIsISMACompatibility) {
    if (kind == Kind::kVideo) *track_id = next_isma_video_++;
    if (kind == Kind::kAudio) *track_id = next_isma_audio_++;
    if (kind == Kind::kOther) *track_id = next_isma_other_++;
  } else if (settings_.bISForSonyPSP) {
    if (kind == Kind::kVideo || kind == Kind::kAudio) {
      uint8_t& count = kind == Kind::kVideo ? counts_.video : counts_.audio;
      if (count != 0) return kSecondPspTrack;
      count = 1;
      *track_id = uint32_t{counts_.video} + counts_.audio;
    }
  } else if (settings_.bIsSonyPcm) {
    if (kind == Kind::kVideo) {
      counts_.video = 1;
      *track_id = 1;
    } else if (kind == Kind::kAudio) {
      *track_id = uint32_t{++counts_.audio} + 1;
    }
  } else {
    uint8_t& count = kind == Kind::kVideo ? counts_.video : kind == Kind::kAudio ? counts_.audio : counts_.other;
    ++count;
    *track_id = reserved != 0 ? reserved : ++last_generic_;
  }
  ++counts_.total;
  return 0;
}

void TrackIdAllocator::Reset() {
  counts_ = TrackCounts();
  last_generic_ = 0;
  next_isma_video_ = kFirstIsmaVideo;
  next_isma_audio_ = kFirstIsmaAudio;
  next_isma_other_ = kFirstIsmaOther;
}

}  // namespace mp4mux
