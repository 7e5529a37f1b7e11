#include "boxes/fragments/track_fragment_decode_time_atom.h"

namespace mp4box {

void CTrackFragmentDecodeTimeAtom::SetBaseMediaDecodeTime(uint64_t time) {
  value_ = time;
  // A version 1 box stays version 1, so a box read from a file keeps its size when rewritten.
  if (time > kMax32) version_ = 1;
}

}  // namespace mp4box
