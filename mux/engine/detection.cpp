// Stream detection: the first data of a stream decides its handler and codec.
#include <cstring>

#include "mux/engine/aac_stream_setup.h"
#include "mux/engine/amr_stream_setup.h"
#include "mux/engine/compressed_audio_setup.h"
#include "mux/engine/engine.h"
#include "spl/h264/stream_descriptor.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

constexpr double kSeconds = 10000000.0;  // 100-ns units per second
// Data of a stream that may still become recognisable is kept up to this size; past it an
// unrecognised stream is refused.
constexpr uint32_t kDetectionWindow = 262144;
constexpr char kDtsHdHeader[] = "DTSHDHDR";
constexpr uint32_t kDtsHdHeaderLength = sizeof kDtsHdHeader - 1;

// An Annex B stream may start with any number of zero bytes; until a start code shows the
// data may still become an H.264 stream.
bool MayBecomeH264(const uint8_t* data, uint32_t size) {
  static constexpr uint8_t kStartCode[] = {0, 0, 1};
  if (memmem(data, size, kStartCode, sizeof kStartCode) != nullptr) return true;
  // All zero: every byte equals the one after it, and the first is zero.
  return size == 0 || (data[0] == 0 && std::memcmp(data, data + 1, size - 1) == 0);
}

// File data carries an audio stream's first sync word at its very start (ADTS, LOAS, AC-3
// in either byte order, MPEG audio); until enough frames follow to tell, the data may still
// become that stream.
bool MayBecomeFramedAudio(const uint8_t* data, uint32_t size) {
  if (size < 2) return size == 1 && (data[0] == 0xFF || data[0] == 0x56 || data[0] == 0x0B || data[0] == 0x77);
  const bool mpeg = data[0] == 0xFF && (data[1] & 0xE0) == 0xE0;  // ADTS among them
  const bool loas = data[0] == 0x56 && (data[1] & 0xE0) == 0xE0;
  const bool ac3 = (data[0] == 0x0B && data[1] == 0x77) || (data[0] == 0x77 && data[1] == 0x0B);
  return mpeg || loas || ac3;
}

// The record of an H.264 stream from its parameter sets; -29 when memory runs out.
int32_t FillH264Record(const SPL_H264::H264StreamDescriptor& detector, StreamRecord& record) {
  const SPL_H264::H264HdrSeqParSet& sps = detector.sps;
  mp4_stream_info& info = record.info();
  info.handler = FourCC("vide");
  info.codec = FourCC("h264");
  info.profile = sps.profile_idc;
  info.level = sps.level_idc;
  info.width = 16 * (sps.pic_width_in_mbs_minus1 + 1);
  info.height = 16 * (sps.pic_height_in_map_units_minus1 + 1) * (sps.frame_mbs_only_flag ? 1 : 2);
  info.pixel_aspect[0] = info.pixel_aspect[1] = 1;
  const int32_t frame_duration = sps.GetFrameDuration();
  info.rate = kSeconds / frame_duration;
  info.frame_period = frame_duration / kSeconds;
  return record.SetConfiguration(detector.GetData(), detector.GetDataSize());
}

// Data no detector accepts: file data that may still become a stream waits for more.
int32_t UndetectedStatus(const mp4_data_record& data, bool pushed) {
  if (pushed) return kStreamNotSupported;
  if (data.length > kDtsHdHeaderLength && std::memcmp(data.data, kDtsHdHeader, kDtsHdHeaderLength) == 0) {
    return kStreamNotSettled;
  }
  if (data.length < kDetectionWindow && (MayBecomeH264(data.data, data.length) || MayBecomeFramedAudio(data.data, data.length) ||
                                         MayBecomeAmr(data.data, data.length))) {
    return kStreamNotSettled;
  }
  return kStreamNotSupported;
}

}  // namespace

int32_t CMP4MuxerEngine::SetupByDetection(StreamRecord& record, const mp4_data_record& data, uint32_t reserved_id) {
  int32_t status = 0;
  SPL_H264::H264StreamDescriptor h264;
  if (h264.Detect(data.data, data.length, true)) {
    status = FillH264Record(h264, record);
  } else if (h264.AllocationFailed()) {
    return kEngineNoMemory;
  } else {
    // Pushed data is probed strictly unless the settings relax it.
    const uint32_t strict = pushed_ && owner_.Settings().relaxed_detection == 0 ? 1 : 0;
    status = SetupAacRecordByDetection(data.data, data.length, strict, owner_.Callbacks().wrn_printf, record);
    if (status == 0) status = SetupAc3RecordByDetection(data.data, data.length, strict != 0, record);
    if (status == 0) status = SetupMpegAudioRecordByDetection(data.data, data.length, strict, record);
    if (status == 0) status = SetupAmrRecordByDetection(data.data, data.length, strict != 0, record);
    if (status == 0 && !pushed_) status = SetupAc3RecordFromFirstSync(data.data, data.length, record);
    if (status == 0) return UndetectedStatus(data, pushed_);
  }
  return status < 0 ? status : SetupKnownStream(record, reserved_id);
}

}  // namespace mp4mux
