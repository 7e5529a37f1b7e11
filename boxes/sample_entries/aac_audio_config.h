// AudioSpecificConfig bytes of an AAC track built from stream fields: an ADTS header's
// profile, sampling index and channel configuration (with the backward-compatible SBR
// signalling of an implicit HE-AAC stream), or a host's rate and channel count.
#pragma once

#include <cstdint>

namespace mp4box {

// Longest configuration written here: object type, escaped rate, channels, three zero bits;
// or object type, rate index, channels, three zero bits and the SBR extension.
constexpr uint32_t kMaxBuiltAudioSpecificConfigBytes = 5;
// The samplingFrequencyIndex of an explicit 24-bit rate.
constexpr uint32_t kExplicitSamplingIndex = 15;

// samplingFrequencyIndex of a rate: 0 for 96000 to 12 for 7350, else kExplicitSamplingIndex.
uint32_t SamplingIndexForRate(uint32_t rate);

// Writes audioObjectType (5 bits), samplingFrequencyIndex (4; with index 15 the 24-bit rate
// follows), channelConfiguration (4) and a GASpecificConfig of three zero bits
// (frameLengthFlag, dependsOnCoreCoder, extensionFlag) to out, which holds
// kMaxBuiltAudioSpecificConfigBytes. Returns the byte count, or 0 for an object type that
// does not fit 5 bits or with the escape, an index above 15, a channel configuration above
// 15, or an explicit rate of 0 or above 24 bits.
uint32_t WriteAudioSpecificConfig(uint32_t objectType, uint32_t samplingIndex, uint32_t explicitRate,
                                  uint32_t channelConfiguration, uint8_t* out);

// The configuration of WriteAudioSpecificConfig for an indexed rate, followed by the explicit
// backward-compatible SBR signalling: syncExtensionType 0x2B7 (11 bits), extension object
// type 5 (5), sbrPresentFlag 1 (1) and extensionSamplingIndex (4), zero-padded to 5 bytes.
// Returns 5, or 0 for the cases WriteAudioSpecificConfig refuses, index 15 or an extension
// index above 15.
uint32_t WriteSbrAudioSpecificConfig(uint32_t objectType, uint32_t samplingIndex, uint32_t channelConfiguration,
                                     uint32_t extensionSamplingIndex, uint8_t* out);

// Longest configuration with a program config element: the general part, the longest element
// (its comment of 255 bytes included) and the SBR extension.
constexpr uint32_t kMaxAudioSpecificConfigWithPceBytes = 320;

// The configuration of WriteAudioSpecificConfig, or with `sbr` of WriteSbrAudioSpecificConfig,
// for channel configuration 0: the program config element that opens the raw data block
// `block` follows the GASpecificConfig. out holds kMaxAudioSpecificConfigWithPceBytes. Returns
// the byte count and the element's loudspeaker channels in *channels, or 0 for an explicit
// rate, an index WriteSbrAudioSpecificConfig refuses, or a block that does not open with a
// whole element.
uint32_t WritePceAudioSpecificConfig(uint32_t objectType, uint32_t samplingIndex, bool sbr,
                                     uint32_t extensionSamplingIndex, const uint8_t* block, uint32_t size,
                                     uint8_t* out, uint32_t* channels);

// The channelConfiguration of a channel count: 1 to 6 as they are, 8 as 7, others 0.
uint32_t ChannelConfigurationForCount(uint32_t channels);

}  // namespace mp4box
