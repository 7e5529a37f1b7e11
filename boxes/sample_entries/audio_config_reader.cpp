#include "boxes/sample_entries/audio_config_reader.h"

#include "boxes/core/box_status.h"
#include "spl/bitstream_reader.h"

namespace mp4box {

namespace {

constexpr uint32_t kSamplingFrequencies[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                               22050, 16000, 12000, 11025, 8000,  7350};
constexpr uint32_t kExplicitFrequencyIndex = 15;
constexpr uint32_t kEscapeObjectType = 31;

// Loudspeakers of each channelConfiguration; 0 marks a reserved value. Configuration 0 leaves
// the layout to a program config element: stereo is the usual case and never a zero count.
constexpr uint8_t kChannelsOfConfiguration[16] = {2, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 8, 0};

}  // namespace

int32_t ReadAudioSpecificConfig(const uint8_t* data, uint32_t length, AudioSpecificConfigInfo* out) {
  if (data == nullptr || out == nullptr) return kNullArgument;
  SPL::BitstreamReader reader(false);
  reader.Init(data, length);
  AudioSpecificConfigInfo info;
  info.objectType = reader.GetBits(5);
  if (info.objectType == kEscapeObjectType) info.objectType = 32 + reader.GetBits(6);
  const uint32_t frequencyIndex = reader.GetBits(4);
  if (frequencyIndex == kExplicitFrequencyIndex) {
    info.sampleRate = reader.GetBits(24);
  } else if (frequencyIndex < sizeof(kSamplingFrequencies) / sizeof(kSamplingFrequencies[0])) {
    info.sampleRate = kSamplingFrequencies[frequencyIndex];
  } else {
    return kNothingToDo;
  }
  info.channelCount = kChannelsOfConfiguration[reader.GetBits(4)];
  if (reader.Failed() || info.channelCount == 0 || info.sampleRate == 0) return kNothingToDo;
  *out = info;
  return kOk;
}

}  // namespace mp4box
