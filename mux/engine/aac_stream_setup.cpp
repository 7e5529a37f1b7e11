/*
 * Fills the record of an AAC stream by probing its bytes as ADTS and, only when that fails, as
 * LOAS, or builds the configuration a host's record lacks. In detection, a descriptor parses the
 * header, and a fill function then turns it into the record's format fields and configuration
 * bytes. ADTS carries no AudioSpecificConfig, so one is written from the header, while LOAS brings
 * its own, which is copied. Detection keeps three outcomes apart by sign: positive for filled,
 * zero for not recognised, negative for failed.
 */
#include "mux/engine/aac_stream_setup.h"

#include <cmath>

#include "boxes/core/box_status.h"
#include "boxes/sample_entries/aac_audio_config.h"
#include "mux/engine/status.h"
#include "parsers/aac/parser.h"
#include "parsers/aac/parser_loas.h"
#include "spl/aac/adts_detector.h"
#include "spl/aac/loas_detector.h"
#include "spl/aac/raw_data_blocks.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

constexpr double kSeconds = 10000000.0;  // 100-ns units per second

// frameDuration counts 100-ns units and the record wants seconds: 1024 samples at 48000 Hz are
// 213333 units, stored as 0.0213333.
void FillAacFields(mp4_stream_info& info, uint32_t variant, uint32_t rate, uint8_t channels, uint8_t objectType,
                   uint8_t samplingIndex, int64_t frameDuration) {
  info.handler = FourCC("soun");
  info.codec = FourCC("aac ");
  info.variant = variant;
  info.rate = rate;
  info.channels = channels;
  info.profile = objectType;
  info.level = samplingIndex;
  info.frame_period = static_cast<double>(frameDuration) / kSeconds;
}

// sbr: the stream carries SBR data; readers that know SBR then play it at twice the core rate.
// firstFrame: the first frame's bytes, whose raw data block opens with the program config
// element of a stream of channel configuration 0; the configuration then carries it.
int32_t FillFromAdts(const SPL_AAC::AACHdr& header, bool sbr, const uint8_t* firstFrame, uint32_t frameBytes,
                     StreamRecord& record) {
  uint8_t config[mp4box::kMaxAudioSpecificConfigWithPceBytes];
  // The ADTS profile field is one less than the MPEG-4 audio object type: profile 1, AAC LC,
  // becomes type 2.
  const uint32_t objectType = header.profile + 1;
  // SBR doubles the output rate, so a 24000 Hz core looks up the index of 48000 Hz.
  const uint32_t extensionIndex = mp4box::SamplingIndexForRate(2 * header.samplingRate);
  uint32_t channels = header.channels;
  uint32_t size = 0;
  // Channel configuration 0 means the layout is described in the frame itself. The strict
  // comparison leaves at least one byte after the header and keeps the length subtraction below
  // from wrapping.
  if (header.channel_configuration == 0 && frameBytes > header.HeaderLength()) {
    size = mp4box::WritePceAudioSpecificConfig(objectType, header.sampling_frequency_index, sbr, extensionIndex,
                                               firstFrame + header.HeaderLength(),
                                               frameBytes - header.HeaderLength(), config, &channels);
  }
  // Streams with a nonzero channel configuration arrive here with size still 0. So does one whose
  // program config element gave no bytes, and it gets a configuration that states channel
  // configuration 0.
  if (size == 0) {
    size = sbr ? mp4box::WriteSbrAudioSpecificConfig(objectType, header.sampling_frequency_index,
                                                     header.channel_configuration, extensionIndex, config)
               : mp4box::WriteAudioSpecificConfig(objectType, header.sampling_frequency_index, 0,
                                                  header.channel_configuration, config);
  }
  if (sbr) record.MarkSbrDetected();
  FillAacFields(record.info(), CMP4StreamParserAAC::kModeAdts, header.samplingRate, static_cast<uint8_t>(channels),
                static_cast<uint8_t>(objectType), header.sampling_frequency_index, header.frameDuration);
  return record.SetConfiguration(config, size);
}

int32_t FillFromLoas(const SPL_AAC::AACLATMStreamMuxConfig& mux, mp4mux_printf_fn wrn_printf, StreamRecord& record) {
  // Tested before any field is filled, so a refused stream leaves the record as it was.
  if (const char* field = UnsupportedLatmField(mux)) {
    if (wrn_printf) wrn_printf("LOAS/LATM stream not supported: %s\n", field);
    return kStreamNotSupported;
  }
  const SPL_AAC::AACAudioSpecificConfig& config = mux.config[0];
  // Channel configuration 7 stands for eight channels; 1 to 6 equal their channel count.
  const uint8_t channels = config.channelConfiguration == 7 ? 8 : config.channelConfiguration;
  FillAacFields(record.info(), CMP4StreamParserAAC::kModeLoas, config.samplingFrequency, channels,
                config.audioObjectType, config.samplingFrequencyIndex, LatmAccessUnitDuration(mux));
  // The configuration exactly as the stream carries it, zero-padded to whole bytes.
  return record.SetConfiguration(mux.ConfigBytes(0), (mux.ConfigBits(0) + 7) / 8);
}

}  // namespace

int32_t SetupAacRecordByDetection(const uint8_t* data, uint32_t size, uint32_t strict, mp4mux_printf_fn wrn_printf,
                                  mp4mux_printf_fn inf_printf, StreamRecord& record) {
  SPL_AAC::AACStreamDescriptor adts;
  if (adts.Detect(data, size, strict)) {
    const bool sbr = SPL_AAC::ParseAacRawDataBlocks(data + adts.FirstFrameOffset(), adts.FirstFrameBytes());
    if (sbr && inf_printf) inf_printf("AAC HE detected !\n");
    const int32_t status = FillFromAdts(adts.header, sbr, data + adts.FirstFrameOffset(), adts.FirstFrameBytes(), record);
    // Success becomes 1 because 0 is the answer for data that is not AAC.
    return status < 0 ? status : 1;
  }
  SPL_AAC::LOASStreamDescriptor loas;
  const bool detected = loas.Detect(data, size, strict);
  // Has to come before the test of detected, or running out of memory would be reported as data of
  // another format.
  if (loas.AllocationFailed()) return kEngineNoMemory;
  const SPL_AAC::LOASAudioSyncStreamHdr* frame = loas.FrameHeader();
  // A frame without a valid StreamMuxConfig has no configuration to copy, so the data counts as
  // not recognised.
  if (!detected || !frame || !frame->streamMuxConfig.IsValid()) return 0;
  const int32_t status = FillFromLoas(frame->streamMuxConfig, wrn_printf, record);
  return status < 0 ? status : 1;
}

int32_t CompleteHostAacRecord(StreamRecord& record) {
  mp4_stream_info& info = record.info();
  if (info.configuration && info.configuration_size != 0) return 0;
  const double rate = info.rate;
  // The negated form turns away NaN as well. The upper bound is 2 to the power 24, since an
  // escaped rate is written in a 24-bit field.
  if (!(rate >= 1.0 && rate < 16777216.0)) return kEngineInvalid;
  // Rounds to the nearest whole rate, so 44099.9 still finds the sampling index of 44100.
  const uint32_t hz = static_cast<uint32_t>(std::lround(rate));
  const uint32_t index = mp4box::SamplingIndexForRate(hz);
  uint8_t config[mp4box::kMaxBuiltAudioSpecificConfigBytes];
  const uint32_t size = mp4box::WriteAudioSpecificConfig(info.profile != 0 ? info.profile : 2, index, hz,
                                                         mp4box::ChannelConfigurationForCount(info.channels), config);
  // No bytes were written for these values, so the record is refused instead of getting an empty
  // configuration.
  if (size == 0) return kEngineInvalid;
  return record.SetConfiguration(config, size);
}

}  // namespace mp4mux
