// The DVD-Video LPCM header that follows the sub-stream number in a private stream (6 bytes,
// read MSB first), and the descriptor that holds one.
#pragma once

#include <cstdint>

#include "spl/header_base.h"
#include "spl/stream_detector_base.h"

namespace SPL_LPCM {

class LPCMHdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kHeaderBytes = 6;
  // One DVD LPCM frame lasts 1/600 s.
  static constexpr uint32_t kFrameDuration = 16666;

  // Needs more data below 6 bytes; invalid with the reserved bit set, quantisation 3 or a
  // sampling frequency code above 1.
  bool Parse(const uint8_t* data, uint32_t size);
  void Reset() override { *this = LPCMHdr(); }

  uint8_t frameHeaders = 0;
  uint16_t firstAccessUnit = 0;
  uint8_t emphasis = 0;
  uint8_t mute = 0;
  uint8_t frameNumber = 0;
  uint8_t quantisation = 0;
  uint8_t samplingFrequency = 0;
  uint8_t channels = 0;  // the count
  uint8_t dynamicRange = 0;
  uint32_t sampleRate = 0;
  uint32_t bitsPerSample = 0;
  uint32_t duration = 0;  // 100 ns: the frames the header counts
};

class LPCMStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // The embedded header's validity; the caller parses the header itself.
  uint32_t GetResult() const override { return header.IsValid() ? 1 : 0; }

  LPCMHdr header;
};

}  // namespace SPL_LPCM
