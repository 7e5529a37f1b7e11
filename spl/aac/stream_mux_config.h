// LATM StreamMuxConfig of ISO/IEC 14496-3 (audioMuxVersionA 0): the programs and layers of an
// AudioMuxElement, each stream's AudioSpecificConfig (also kept as the bits the stream carries,
// for the decoder configuration of a track) and frame length coding.
#pragma once

#include <cstdint>

#include "spl/aac/audio_config.h"
#include "spl/bitstream_reader.h"
#include "spl/header_base.h"

namespace SPL_AAC {

class AACLATMStreamMuxConfig : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kMaxPrograms = 16;
  static constexpr uint32_t kMaxLayers = 16;
  static constexpr uint32_t kMaxStreams = 256;
  // Longest AudioSpecificConfig kept as bits; longer ones make the configuration invalid.
  static constexpr uint32_t kMaxConfigBytes = 64;

  // Only the fields the parse writes are set, so a reset costs nothing per frame.
  virtual bool Parse(SPL::BitstreamReader& r);
  void Reset() override;

  uint32_t StreamCount() const { return streamCount; }
  // The AudioSpecificConfig bits of a stream as carried, zero-padded to whole bytes.
  // stream < StreamCount().
  const uint8_t* ConfigBytes(uint32_t stream) const { return configBytes[stream]; }
  uint32_t ConfigBits(uint32_t stream) const { return configBits[stream]; }

  uint8_t audioMuxVersion = 0;
  uint8_t audioMuxVersionA = 0;
  uint8_t numSubFrames = 0;  // subframes minus one
  uint8_t numProgram = 0;    // programs minus one
  uint8_t allStreamsSameTimeFraming = 0;
  uint8_t numLayer[kMaxPrograms] = {};  // layers minus one
  uint8_t streamID[kMaxPrograms][kMaxLayers] = {};
  uint8_t frameLengthType[kMaxStreams] = {};
  uint8_t progSIndx[kMaxStreams] = {};
  uint8_t laySIndx[kMaxStreams] = {};
  uint16_t frameLength[kMaxStreams] = {};  // frameLengthType 1 only
  AACAudioSpecificConfig config[kMaxStreams];

 private:
  bool ReadConfig(SPL::BitstreamReader& r, uint32_t stream);
  bool ReadFrameLengthType(SPL::BitstreamReader& r, uint32_t stream, uint32_t layer);
  void SkipOtherData(SPL::BitstreamReader& r) const;

  uint32_t streamCount = 0;
  uint16_t configBits[kMaxStreams] = {};
  uint8_t configBytes[kMaxStreams][kMaxConfigBytes] = {};
};

}  // namespace SPL_AAC
