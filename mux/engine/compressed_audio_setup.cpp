/*
 * Fills the records of AC-3, E-AC-3 and MPEG audio streams from a parsed frame header. In
 * detection a descriptor finds the header, FillAudioFields sets the common fields, and the
 * descriptor's data becomes the configuration. A host's AC-3 record works the other way round: its
 * configuration is the input, and the fields are derived from it.
 */
#include "mux/engine/compressed_audio_setup.h"

#include "boxes/core/box_status.h"
#include "mux/engine/status.h"
#include "spl/ac3/ac3_sample.h"
#include "spl/ac3/ac3_detector.h"
#include "spl/ac3/ac3_header.h"
#include "spl/ac3/ac3_scanner.h"
#include "spl/mpeg_audio/mpeg_audio_detector.h"

namespace mp4mux {
namespace {

constexpr double kSeconds = 10000000.0;  // 100-ns units per second

using mp4box::FourCC;

// frameDuration counts 100-ns units: an AC-3 frame of 1536 samples at 48000 Hz is 320000 units,
// stored as 0.032 seconds.
void FillAudioFields(mp4_stream_info& info, uint32_t codec, uint32_t rate, uint32_t channels, int64_t frameDuration) {
  info.handler = FourCC("soun");
  info.codec = codec;
  info.rate = rate;
  info.channels = static_cast<uint8_t>(channels);
  info.frame_period = static_cast<double>(frameDuration) / kSeconds;
}

void FillFromAc3Header(const SPL_AC3::AC3Hdr& header, mp4_stream_info& info) {
  FillAudioFields(info, header.IsEAC3() ? FourCC("ec-3") : FourCC("ac-3"), header.sampleRate, header.channelCount,
                  header.frameDuration);
}

}  // namespace

int32_t SetupAc3RecordByDetection(const uint8_t* data, uint32_t size, bool strict, StreamRecord& record) {
  SPL_AC3::AC3StreamDescriptor detector;
  if (!detector.Detect(data, size, strict)) return 0;
  FillFromAc3Header(detector.header, record.info());
  const int32_t status = record.SetConfiguration(detector.GetData(), detector.GetDataSize());
  // Success is reported as 1, because the scan over sync positions below reads 0 as a reason to go
  // on.
  return status < 0 ? status : 1;
}

int32_t SetupAc3RecordFromFirstSync(const uint8_t* data, uint32_t size, StreamRecord& record) {
  SPL_AC3::AC3Parser scanner;
  scanner.SetData(data, size);
  while (const uint8_t* sync = scanner.FindNextSync()) {
    // Each candidate is tried with all the data from it to the end: a sync at offset 100 of 1000
    // bytes leaves 900. A rejected candidate returns 0 and the search moves on, while a filled
    // record or an error ends it.
    const int32_t status = SetupAc3RecordByDetection(sync, static_cast<uint32_t>(data + size - sync), false, record);
    if (status != 0) return status;
  }
  return 0;
}

int32_t SetupMpegAudioRecordByDetection(const uint8_t* data, uint32_t size, uint32_t strict, StreamRecord& record) {
  SPL_AES::AESStreamDescriptor detector;
  if (!detector.Detect(data, size, strict)) return 0;
  const SPL_AES::AESHdr& header = detector.header;
  FillAudioFields(record.info(), FourCC("mp3 "), static_cast<uint32_t>(header.sampleRate), header.Channels(),
                  header.frameDuration);
  const int32_t status = record.SetConfiguration(detector.GetData(), detector.GetDataSize());
  return status < 0 ? status : 1;
}

int32_t CompleteHostAc3Record(StreamRecord& record) {
  mp4_stream_info& info = record.info();
  SPL_AC3::AC3Hdr header;
  const auto* frame = static_cast<const uint8_t*>(info.configuration);
  // Parsing goes into a local header first, so a refused record keeps its fields as the host set
  // them.
  if (frame == nullptr || !SPL_AC3::ParseHeaderAt(header, frame, info.configuration_size)) return kEngineInvalid;
  // The frame overrides what the host stated: a record marked "ac-3" that holds an E-AC-3 frame
  // becomes "ec-3".
  FillFromAc3Header(header, info);
  return 0;
}

}  // namespace mp4mux
