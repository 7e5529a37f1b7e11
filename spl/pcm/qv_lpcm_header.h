// The library's own "LPCM" framing: a 7-byte header ("LPCM", a byte of rate, channels and
// depth, a value, a flag byte) in front of big-endian samples; its scanner and detector.
#pragma once

#include <cstdint>

#include "spl/header_base.h"
#include "spl/pcm/tag_scanner.h"
#include "spl/stream_detector_base.h"

namespace SPL_QV_LPCM {

class QV_LPCMHdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kHeaderBytes = 7;

  // Needs more data below 7 bytes; invalid without the tag or with depth code 3.
  bool Parse(const uint8_t* data, uint32_t size);
  void Reset() override { *this = QV_LPCMHdr(); }
  uint32_t BytesPerFrame() const { return SPL_PCM::BytesPerSample(bitsPerSample) * channels; }

  uint32_t type = 0;  // 21 with flag C, else 4
  uint32_t sampleRate = 0;
  uint32_t flagA = 0;
  uint32_t flagB = 0;
  uint32_t bitsPerSample = 0;
  uint32_t channels = 0;
  uint32_t value = 0;
  uint32_t flagC = 0;
};

class QV_LPCMParser : public SPL_PCM::TagScanner {
 public:
  QV_LPCMParser() : TagScanner("LPCM") {}
};

class QV_LPCMStreamDetector : public SPL::BaseStreamDetector {
 public:
  // Finds the first valid header at any position, keeps a copy of the data from there and
  // sets the result to 1.
  bool Detect(const uint8_t* data, uint32_t size);

  QV_LPCMHdr header;
  SPL_PCM::HeaderSearch search;
};

}  // namespace SPL_QV_LPCM
