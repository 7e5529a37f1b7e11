// MPEG-4 audio configuration of ISO/IEC 14496-3 for the general audio object types:
// AudioSpecificConfig and the GASpecificConfig it ends with.
#pragma once

#include <cstdint>

#include "spl/bitstream_reader.h"
#include "spl/header_base.h"

namespace SPL_AAC {

// Checks and steps over a GASpecificConfig; keeps only frameLengthFlag.
class AACGASpecificConfig : public SPL::BaseHeaderSimple {
 public:
  virtual bool Parse(SPL::BitstreamReader& r, uint8_t channelConfiguration, uint8_t audioObjectType);
  void Reset() override;

  uint8_t frameLengthFlag = 0;  // 1: 960 samples per frame instead of 1024
};

class AACAudioSpecificConfig : public SPL::BaseHeaderSimple {
 public:
  // Reads up to the end of the GASpecificConfig and no further. Object types other than
  // 1 to 4, 6 and 7 (after an SBR type 5 wrapper) and a rate of 0 are invalid.
  virtual bool Parse(SPL::BitstreamReader& r);
  // Attaches a reader to [data, data + size) and parses from its first bit.
  virtual bool Parse(const uint8_t* data, int32_t size);
  void Reset() override;

  uint8_t audioObjectType = 0;
  uint8_t samplingFrequencyIndex = 0;  // 15: the rate was given explicitly
  uint32_t samplingFrequency = 0;      // Hz
  uint8_t channelConfiguration = 0;
  uint8_t frameLengthFlag = 0;
};

}  // namespace SPL_AAC
