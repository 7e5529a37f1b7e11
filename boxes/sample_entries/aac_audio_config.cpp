#include "boxes/sample_entries/aac_audio_config.h"

#include "spl/aac/program_config_element.h"
#include "spl/bitstream_writer.h"

namespace mp4box {

namespace {

constexpr uint32_t kIndexedRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};
constexpr uint32_t kEscapeObjectType = 31;
constexpr uint32_t kSyncExtensionType = 0x2B7;
constexpr uint32_t kSbrObjectType = 5;
constexpr uint32_t kGeneralPartBytes = 2;
constexpr uint32_t kExplicitRateConfigurationBytes = 5;
constexpr uint32_t kSbrConfigurationBytes = 5;

// The general part: object type, rate, channels and a GASpecificConfig of three zero bits.
// False when a field does not fit.
bool PutGeneralPart(SPL::BitstreamWriter& writer, uint32_t objectType, uint32_t samplingIndex, uint32_t explicitRate,
                    uint32_t channelConfiguration) {
  const bool explicitRateFollows = samplingIndex == kExplicitSamplingIndex;
  if (objectType == 0 || objectType >= kEscapeObjectType || samplingIndex > kExplicitSamplingIndex ||
      channelConfiguration > 15 || (explicitRateFollows && (explicitRate == 0 || explicitRate >> 24 != 0))) {
    return false;
  }
  writer.PutBits(objectType, 5);
  writer.PutBits(samplingIndex, 4);
  if (explicitRateFollows) writer.PutBits(explicitRate, 24);
  writer.PutBits(channelConfiguration, 4);
  writer.PutBits(0, 3);
  return !writer.HasError();
}

void StartWriting(SPL::BitstreamWriter& writer, uint8_t* out, uint32_t size = kMaxBuiltAudioSpecificConfigBytes) {
  writer.Init(out, size);
  for (uint32_t i = 0; i < size; ++i) out[i] = 0;
}

// The explicit backward-compatible SBR signalling after the configuration's core part.
void PutSbrExtension(SPL::BitstreamWriter& writer, uint32_t extensionSamplingIndex) {
  writer.PutBits(kSyncExtensionType, 11);
  writer.PutBits(kSbrObjectType, 5);
  writer.PutBits(1, 1);  // sbrPresentFlag
  writer.PutBits(extensionSamplingIndex, 4);
}

}  // namespace

uint32_t SamplingIndexForRate(uint32_t rate) {
  for (uint32_t i = 0; i < sizeof kIndexedRates / sizeof kIndexedRates[0]; ++i) {
    if (kIndexedRates[i] == rate) return i;
  }
  return kExplicitSamplingIndex;
}

uint32_t WriteAudioSpecificConfig(uint32_t objectType, uint32_t samplingIndex, uint32_t explicitRate,
                                  uint32_t channelConfiguration, uint8_t* out) {
  SPL::BitstreamWriter writer;
  StartWriting(writer, out);
  if (!PutGeneralPart(writer, objectType, samplingIndex, explicitRate, channelConfiguration)) return 0;
  return samplingIndex == kExplicitSamplingIndex ? kExplicitRateConfigurationBytes : kGeneralPartBytes;
}

uint32_t WriteSbrAudioSpecificConfig(uint32_t objectType, uint32_t samplingIndex, uint32_t channelConfiguration,
                                     uint32_t extensionSamplingIndex, uint8_t* out) {
  if (samplingIndex >= kExplicitSamplingIndex || extensionSamplingIndex > 15) return 0;
  SPL::BitstreamWriter writer;
  StartWriting(writer, out);
  if (!PutGeneralPart(writer, objectType, samplingIndex, 0, channelConfiguration)) return 0;
  PutSbrExtension(writer, extensionSamplingIndex);
  return writer.HasError() ? 0 : kSbrConfigurationBytes;
}

uint32_t WritePceAudioSpecificConfig(uint32_t objectType, uint32_t samplingIndex, bool sbr,
                                     uint32_t extensionSamplingIndex, const uint8_t* block, uint32_t size,
                                     uint8_t* out, uint32_t* channels) {
  constexpr uint32_t kGeneralPartBits = 16;
  if (samplingIndex >= kExplicitSamplingIndex || (sbr && extensionSamplingIndex > 15)) return 0;
  SPL::BitstreamWriter writer;
  StartWriting(writer, out, kMaxAudioSpecificConfigWithPceBytes);
  if (!PutGeneralPart(writer, objectType, samplingIndex, 0, 0)) return 0;
  *channels = SPL_AAC::CopyLeadingProgramConfigElement(block, size, writer, kGeneralPartBits);
  if (*channels == 0) return 0;
  if (sbr) PutSbrExtension(writer, extensionSamplingIndex);
  return writer.HasError() ? 0 : writer.GetWrittenBytes();
}

uint32_t ChannelConfigurationForCount(uint32_t channels) {
  if (channels >= 1 && channels <= 6) return channels;
  return channels == 8 ? 7 : 0;
}

}  // namespace mp4box
