// The track fragment decode time 'tfdt': the decode time of the first sample of its track
// fragment, in the track's media timescale. Players that append fragments one by one (Media
// Source Extensions, DASH and HLS clients) place a fragment by it; readers that do not know
// the box skip it.
#pragma once

#include <cstdint>

#include "boxes/fragments/fragment_time_atom.h"

namespace mp4box {

// Version 0 until a time needs 64 bits; from then on version 1.
class CTrackFragmentDecodeTimeAtom : public CFragmentTimeAtom {
 public:
  explicit CTrackFragmentDecodeTimeAtom(const MP4TreeContext* context)
      : CFragmentTimeAtom(context, FourCC("tfdt"), 0) {}

  uint64_t GetBaseMediaDecodeTime() const { return value_; }
  void SetBaseMediaDecodeTime(uint64_t time);
};

}  // namespace mp4box
