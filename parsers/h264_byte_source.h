// Where the bytes of an H.264 stream position lie: in the parser's input, or, while a push is
// cut in place, from the split position on in the pushed bytes themselves. NAL units never
// straddle the split.
#pragma once

#include <cstdint>

struct H264ByteSource {
  const uint8_t* input;    // the input's read pointer
  uint64_t inputPosition;  // its stream position
  const uint8_t* push = nullptr;
  uint64_t pushPosition = 0;  // stream position of push[0]
  uint64_t split = UINT64_MAX;  // first position read from the push; none without one

  const uint8_t* At(uint64_t position) const {
    return position >= split ? push + (position - pushPosition) : input + (position - inputPosition);
  }
};
