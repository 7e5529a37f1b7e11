#include "boxes/sample_entries/aac_audio_config.h"

#include "spl/bitstream_writer.h"

namespace mp4box {

namespace {

constexpr uint32_t kIndexedRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};
constexpr uint32_t kEscapeObjectType = 31;

}  // namespace

uint32_t SamplingIndexForRate(uint32_t rate) {
  for (uint32_t i = 0; i < sizeof kIndexedRates / sizeof kIndexedRates[0]; ++i) {
    if (kIndexedRates[i] == rate) return i;
  }
  return kExplicitSamplingIndex;
}

uint32_t WriteAudioSpecificConfig(uint32_t objectType, uint32_t samplingIndex, uint32_t explicitRate,
                                  uint32_t channelConfiguration, uint8_t* out) {
  const bool explicitRateFollows = samplingIndex == kExplicitSamplingIndex;
  if (objectType == 0 || objectType >= kEscapeObjectType || samplingIndex > kExplicitSamplingIndex ||
      channelConfiguration > 15 || (explicitRateFollows && (explicitRate == 0 || explicitRate >> 24 != 0))) {
    return 0;
  }
  SPL::BitstreamWriter writer;
  writer.Init(out, kMaxBuiltAudioSpecificConfigBytes);
  for (uint32_t i = 0; i < kMaxBuiltAudioSpecificConfigBytes; ++i) out[i] = 0;
  writer.PutBits(objectType, 5);
  writer.PutBits(samplingIndex, 4);
  if (explicitRateFollows) writer.PutBits(explicitRate, 24);
  writer.PutBits(channelConfiguration, 4);
  writer.PutBits(0, 3);
  return writer.HasError() ? 0 : (explicitRateFollows ? 5 : 2);
}

uint32_t ChannelConfigurationForCount(uint32_t channels) {
  if (channels >= 1 && channels <= 6) return channels;
  return channels == 8 ? 7 : 0;
}

}  // namespace mp4box
