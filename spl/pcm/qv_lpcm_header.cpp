/*
 * Decodes the tagged header and, in the detector, tries it at one tag after another until one
 * parses, then stores the data from there to the end. The depth code is checked before the fields
 * are set, so a refused header holds its reset defaults.
 */
#include "spl/pcm/qv_lpcm_header.h"

#include <cstring>

namespace SPL_QV_LPCM {

namespace {

// Depth codes 0-2; 3 names no depth.
constexpr uint32_t kDepthBits[] = {16, 20, 24};

}  // namespace

bool QV_LPCMHdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (!data) return SetInvalid();
  if (size < kHeaderBytes) return SetNeedsMoreData();
  if (std::memcmp(data, "LPCM", SPL_PCM::kTagBytes) != 0) return SetInvalid();
  const uint8_t b = data[4];
  const uint32_t depth = (b >> 5) & 3;
  if (depth == 3) return SetInvalid();
  // Byte 0x25, for example, gives 96000 Hz, 2 channels, 20 bits, and 0 for flagA and flagB.
  sampleRate = (b & 1) ? 96000 : 48000;
  flagA = (b >> 1) & 1;
  channels = ((b >> 2) & 7) + 1;
  bitsPerSample = kDepthBits[depth];
  flagB = b >> 7;
  value = data[5];
  flagC = data[6] >> 7;
  type = flagC ? 21 : 4;
  return SetValid();
}

bool QV_LPCMStreamDetector::Detect(const uint8_t* data, uint32_t size) {
  Reset();
  search = SPL_PCM::HeaderSearch();
  if (!data) return false;
  QV_LPCMParser scanner;
  search = SPL_PCM::FindHeader(scanner, header, data, size);
  // On failure search.needsMoreData still tells whether a cut-off header was met.
  if (!search.found) return false;
  SetData(data + search.offset, size - search.offset);
  SetResult(1);
  return true;
}

}  // namespace SPL_QV_LPCM
