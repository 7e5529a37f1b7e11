// The library's own "AES3" framing: an 8-byte header ("AES3", a type byte, a byte of
// channels, depth and a count) in front of big-endian 48 kHz samples; its scanner and
// detector.
#pragma once

#include <cstdint>

#include "spl/header_base.h"
#include "spl/pcm/tag_scanner.h"
#include "spl/stream_detector_base.h"

namespace SPL_QV_AES3 {

class QV_AES3Hdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kHeaderBytes = 8;

  // Needs more data below 8 bytes; invalid without the tag, with a type other than 11 or
  // 12, or with depth code 3.
  bool Parse(const uint8_t* data, uint32_t size);
  void Reset() override { *this = QV_AES3Hdr(); }
  uint32_t BytesPerFrame() const { return SPL_PCM::BytesPerSample(bitsPerSample) * channels; }

  uint32_t type = 0;
  uint32_t sampleRate = 0;  // always 48000
  uint32_t bitsPerSample = 0;
  uint32_t channels = 0;
  uint32_t count = 0;
};

class QV_AES3Parser : public SPL_PCM::TagScanner {
 public:
  QV_AES3Parser() : TagScanner("AES3") {}
};

class QV_AES3StreamDetector : public SPL::BaseStreamDetector {
 public:
  // Parses the header at the start of the data only and keeps a copy of the data; the
  // result field is left as it is.
  bool Detect(const uint8_t* data, uint32_t size);

  QV_AES3Hdr header;
};

}  // namespace SPL_QV_AES3
