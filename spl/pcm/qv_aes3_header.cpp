/*
 * Checks tag, type and depth code before it fills in the fields, so a refused header holds just
 * its reset defaults.
 */
#include "spl/pcm/qv_aes3_header.h"

#include <cstring>

namespace SPL_QV_AES3 {

namespace {

constexpr uint32_t kDepthBits[] = {16, 20, 24};

}  // namespace

bool QV_AES3Hdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (!data) return SetInvalid();
  if (size < kHeaderBytes) return SetNeedsMoreData();
  if (std::memcmp(data, "AES3", SPL_PCM::kTagBytes) != 0) return SetInvalid();
  if (data[4] != 11 && data[4] != 12) return SetInvalid();
  const uint8_t b = data[5];
  const uint32_t depth = (b >> 3) & 3;
  if (depth == 3) return SetInvalid();
  type = data[4];
  sampleRate = 48000;
  // Byte 0x2A, for example, reads as 3 channels, 20 bits and a count of 2.
  channels = (b & 7) + 1;
  bitsPerSample = kDepthBits[depth];
  count = (b >> 5) + 1;
  return SetValid();
}

bool QV_AES3StreamDetector::Detect(const uint8_t* data, uint32_t size) {
  Reset();
  if (!data) return false;
  // The copy is made before parsing, so it stays even when the header is refused.
  SetData(data, size);
  return header.Parse(data, size);
}

}  // namespace SPL_QV_AES3
