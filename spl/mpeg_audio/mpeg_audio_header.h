// MPEG audio frame header (ISO/IEC 11172-3, ISO/IEC 13818-3 and the MPEG-2.5 extension,
// layers I to III) and the values derived from it: rates, frame size, frame duration.
#pragma once

#include <cstdint>

#include "spl/header_base.h"

namespace SPL_AES {

class AESHdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kHeaderBytes = 4;

  // Reads the 32-bit header at data (its frame sync), of which size bytes are readable.
  virtual bool Parse(const uint8_t* data, int32_t size);
  // Sample rate, bit rate and frame size from the codes.
  void ComputeFrameSize();
  // PCM samples per frame: 384 (layer I), 1152, or 576 for layer III below 32 kHz.
  uint32_t SamplesPerFrame() const;
  // One channel for single channel mode, two otherwise.
  uint32_t Channels() const { return mode == 3 ? 1 : 2; }

  uint32_t versionCode = 0;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
  uint32_t layerCode = 0;    // 3 layer I, 2 layer II, 1 layer III, 0 reserved
  uint32_t mode = 0;         // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  uint8_t modeExtension = 0;
  uint8_t protectionBit = 0;  // 0: a CRC follows the header
  uint8_t paddingBit = 0;
  uint8_t copyright = 0;
  uint8_t original = 0;
  uint8_t emphasis = 0;
  uint8_t bitRateIndex = 0;
  uint8_t samplingIndex = 0;
  uint32_t bitRate = 0;  // bit/s
  int32_t sampleRate = 0;
  int32_t frameSize = 0;      // bytes of the whole frame, header included
  int64_t frameDuration = 0;  // 100-ns units
};

// True when either header is not valid, or copyright, original, layer or version differ.
bool HeadersDiffer(const AESHdr& a, const AESHdr& b);

}  // namespace SPL_AES
