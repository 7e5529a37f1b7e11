// Where the bytes of an H.264 stream position lie: in the parser's input, or, while a push is
// read in place, from the push's first position on in the pushed bytes themselves. The input
// holds the bytes before the push and may hold copies of some of its first bytes, up to
// inputEnd; a NAL unit may begin in the input and end in the push.
#pragma once

#include <cstdint>
#include <cstring>

struct H264ByteSource {
  const uint8_t* input;    // the input's read pointer
  uint64_t inputPosition;  // its stream position
  uint64_t inputEnd;       // stream position after the input's last byte
  const uint8_t* push = nullptr;       // null unless a push is read in place
  uint64_t pushPosition = UINT64_MAX;  // stream position of push[0]

  const uint8_t* At(uint64_t position) const {
    return position >= pushPosition ? push + (position - pushPosition) : input + (position - inputPosition);
  }
  // Whether [position, position + n) can be read from At(position) on.
  bool Contiguous(uint64_t position, uint32_t n) const { return position >= pushPosition || position + n <= inputEnd; }
  // Copies [position, position + n): from one piece, or from the input's and the push's.
  void CopyOut(uint64_t position, uint32_t n, uint8_t* out) const {
    if (Contiguous(position, n)) {
      std::memcpy(out, At(position), n);
      return;
    }
    const uint32_t first = static_cast<uint32_t>(inputEnd - position);
    std::memcpy(out, At(position), first);
    std::memcpy(out + first, At(inputEnd), n - first);
  }
};
