// DTS-HD extension substream header: sizes, reference clock and frame duration, and the
// descriptors of the audio assets it carries.
#pragma once

#include <cstdint>

#include "spl/header_base.h"

namespace SPL_DTS {

// The extension substream sync 64 58 20 25; four bytes are readable at p.
inline bool IsDTSHDSync(const uint8_t* p) { return p[0] == 0x64 && p[1] == 0x58 && p[2] == 0x20 && p[3] == 0x25; }

struct DTSHDAssetDescriptor {
  uint16_t descriptorSize = 0;  // bytes
  uint8_t assetIndex = 0;
  uint8_t assetTypePresent = 0;
  uint8_t assetType = 0;
  uint8_t languagePresent = 0;
  uint32_t language = 0;
  uint8_t infoTextPresent = 0;
  uint16_t infoTextSize = 0;  // bytes
  uint8_t bitResolution = 0;
  uint32_t maxSampleRate = 0;  // Hz
  uint16_t totalChannels = 0;
  uint8_t embeddedStereo = 0;
  uint8_t embeddedSixChannel = 0;
  uint16_t speakerActivityMask = 0;
  uint8_t representationType = 4;
  uint8_t codingMode = 0;
  uint16_t coreExtensionMask = 0;  // with coding mode 0 only
};

class DTSHDSubStreamHeader : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kMaxAssets = 8;

  // Reads the header at the start of [data, data + size) and checks its CRC. Too few bytes
  // make it invalid: it never needs more data.
  virtual bool Parse(const uint8_t* data, int32_t size);
  void Reset() override;

  uint8_t substreamIndex = 0;
  uint32_t headerSize = 0;     // bytes
  uint32_t substreamSize = 0;  // bytes of the whole substream
  uint16_t referenceClock = 0;  // Hz
  uint8_t frameDurationCode = 0;  // the frame lasts 512 x (code + 1) clock periods
  uint8_t presentations = 0;
  uint8_t assets = 0;
  bool staticFieldsPresent = false;
  bool mixMetadataEnabled = false;
  uint32_t mixOutConfigurations = 0;
  uint32_t mixOutChannelCounts[4] = {};
  DTSHDAssetDescriptor assetDescriptors[kMaxAssets];
};

// Loudspeakers of a speaker activity mask: bits that stand for a pair count two.
uint32_t SpeakerMaskChannelCount(uint32_t mask);

}  // namespace SPL_DTS
