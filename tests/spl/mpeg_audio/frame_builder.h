// Test helper: MPEG audio frames with chosen header fields and payloads without a sync.
#pragma once

#include <cstdint>
#include <vector>

#include "spl/mpeg_audio/mpeg_audio_header.h"

namespace mp3test {

using Bytes = std::vector<uint8_t>;

struct HeaderFields {
  uint32_t version = 3;  // MPEG-1
  uint32_t layer = 1;    // layer III
  uint32_t bitRateIndex = 9;
  uint32_t samplingIndex = 0;
  uint32_t padding = 0;
  uint32_t mode = 0;
  uint32_t copyright = 0;
};

inline Bytes Header(const HeaderFields& f) {
  const uint32_t word = 0xFFE00000u | f.version << 19 | f.layer << 17 | 1u << 16 | f.bitRateIndex << 12 |
                        f.samplingIndex << 10 | f.padding << 9 | f.mode << 6 | f.copyright << 3;
  return {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
          static_cast<uint8_t>(word)};
}

inline SPL_AES::AESHdr Parsed(const Bytes& b) {
  SPL_AES::AESHdr h;
  h.Parse(b.data(), static_cast<int32_t>(b.size()));
  return h;
}

// A whole frame; payload bytes count up from `seed` and never form a sync.
inline Bytes Frame(const HeaderFields& f, uint8_t seed = 0) {
  Bytes frame = Header(f);
  const SPL_AES::AESHdr h = Parsed(frame);
  for (int32_t i = 4; i < h.frameSize; ++i) frame.push_back(static_cast<uint8_t>((seed + i) % 200));
  return frame;
}

inline Bytes Frames(const HeaderFields& f, int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    const Bytes frame = Frame(f);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

}  // namespace mp3test
