/*
 * Parses an AudioSpecificConfig bit by bit and hands the same reader on to the GASpecificConfig
 * parser, so the reader ends just behind both. For example, the bytes 0x12 0x10 give object type
 * 2, rate index 4 (44100 Hz), 2 channels and three zero flags. Truncated input is reported as
 * needing more data, separately from values that are not supported.
 */
#include "spl/aac/audio_config.h"

#include "spl/aac/sampling_rates.h"

namespace SPL_AAC {

namespace {

constexpr uint32_t kExplicitRateIndex = 15;
constexpr uint8_t kSbrObjectType = 5;

bool IsGeneralAudioType(uint32_t type) { return (type >= 1 && type <= 4) || type == 6 || type == 7; }

}  // namespace

void AACGASpecificConfig::Reset() {
  BaseHeaderSimple::Reset();
  frameLengthFlag = 0;
}

bool AACGASpecificConfig::Parse(SPL::BitstreamReader& r, uint8_t channelConfiguration, uint8_t audioObjectType) {
  Reset();
  frameLengthFlag = static_cast<uint8_t>(r.GetBits(1));
  if (r.GetBits(1) != 0) r.SkipBits(14);  // dependsOnCoreCoder: coreCoderDelay
  const uint32_t extensionFlag = r.GetBits(1);
  // A program_config_element would follow; channel layouts are not read from it.
  if (channelConfiguration == 0) return SetInvalid();
  if (audioObjectType == 6 || audioObjectType == 20) r.SkipBits(3);  // layerNr
  if (extensionFlag != 0) {
    if (audioObjectType == 22) {
      r.SkipBits(5 + 11);  // numOfSubFrame, layer_length
    } else if (audioObjectType == 17 || audioObjectType == 19 || audioObjectType == 20 ||
               audioObjectType == 23) {
      r.SkipBits(3);  // the three resilience flags
    }
    r.SkipBits(1);  // extensionFlag3
  }
  // One overrun check after the last read covers the reads and skips above it.
  return r.IsOverrun() ? SetNeedsMoreData() : SetValid();
}

void AACAudioSpecificConfig::Reset() {
  BaseHeaderSimple::Reset();
  audioObjectType = 0;
  samplingFrequencyIndex = 0;
  samplingFrequency = 0;
  channelConfiguration = 0;
  frameLengthFlag = 0;
}

bool AACAudioSpecificConfig::Parse(SPL::BitstreamReader& r) {
  Reset();
  audioObjectType = static_cast<uint8_t>(r.GetBits(5));
  samplingFrequencyIndex = static_cast<uint8_t>(r.GetBits(4));
  // Index 15 is followed by the rate itself in 24 bits, which moves all later fields by that much.
  samplingFrequency = samplingFrequencyIndex == kExplicitRateIndex ? r.GetBits(24)
                                                                    : SamplingFrequencyFromIndex(samplingFrequencyIndex);
  channelConfiguration = static_cast<uint8_t>(r.GetBits(4));
  if (audioObjectType == kSbrObjectType) {
    if (r.GetBits(4) == kExplicitRateIndex) r.SkipBits(24);  // extensionSamplingFrequency
    // The wrapped type replaces 5, while samplingFrequency keeps the first rate and the extension
    // rate is skipped. A second 5 inside the wrapper is refused below.
    audioObjectType = static_cast<uint8_t>(r.GetBits(5));
  }
  // Tested before the values are judged, so that a cut-off config is not called invalid because of
  // fields it did not contain.
  if (r.IsOverrun()) return SetNeedsMoreData();
  // A rate of 0 (reserved index or explicit 0) would give frames without a duration.
  if (!IsGeneralAudioType(audioObjectType) || samplingFrequency == 0) return SetInvalid();
  AACGASpecificConfig ga;
  // The nested result is carried over, so a config that ends inside the GASpecificConfig still
  // asks for more data.
  if (!ga.Parse(r, channelConfiguration, audioObjectType)) return ga.NeedsMoreData() ? SetNeedsMoreData() : SetInvalid();
  frameLengthFlag = ga.frameLengthFlag;
  return r.IsOverrun() ? SetNeedsMoreData() : SetValid();
}

bool AACAudioSpecificConfig::Parse(const uint8_t* data, int32_t size) {
  SPL::BitstreamReader r(false);
  // A negative size becomes 0, since the plain cast would turn it into a huge length.
  r.Init(data, size < 0 ? 0 : static_cast<uint32_t>(size));
  return Parse(r);
}

}  // namespace SPL_AAC
