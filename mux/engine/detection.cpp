// Stream detection: the first data of a stream decides its handler and codec.
#include <cstring>

#include "boxes/sample_entries/h263_specific_box_atom.h"
#include "mux/engine/aac_stream_setup.h"
#include "mux/engine/amr_stream_setup.h"
#include "mux/engine/compressed_audio_setup.h"
#include "mux/engine/dts_stream_setup.h"
#include "mux/engine/engine.h"
#include "mux/engine/jpeg2000_stream_setup.h"
#include "mux/engine/mpeg2_stream_setup.h"
#include "mux/engine/pcm_stream_setup.h"
#include "spl/h263/stream_descriptor.h"
#include "spl/h264/stream_descriptor.h"
#include "spl/mpeg4/stream_descriptor.h"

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

// An H.263 stream starts with a picture start code: 00 00 and 80 to 83.
bool MayBecomeH263(const uint8_t* data, uint32_t size) {
  for (uint32_t i = 0; i < size && i < 2; ++i) {
    if (data[i] != 0) return false;
  }
  return size < 3 || (data[2] & 0xFC) == 0x80;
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

// The record of an MPEG-4 visual stream from its layer; -29 when memory runs out. Without a
// fixed VOP rate the layer's time resolution, or the host's rate, stands for the frame rate.
int32_t FillMpeg4Record(const SPL_MPEG4::MPEG4StreamDescriptor& detector, StreamRecord& record) {
  const SPL_MPEG4::MPEG4HdrVidObjLayer& vol = detector.vol;
  mp4_stream_info& info = record.info();
  info.handler = FourCC("vide");
  info.codec = FourCC("mp4 ");
  if (detector.sequenceStart.IsValid()) info.profile = detector.sequenceStart.profile_and_level_indication;
  info.width = vol.video_object_layer_width;
  info.height = vol.video_object_layer_height;
  vol.PixelSpacing(&info.pixel_aspect[0], &info.pixel_aspect[1]);
  const uint32_t rateTimesThousand = vol.RateTimesThousand();
  double rate = rateTimesThousand >= 1000 ? rateTimesThousand / 1000.0 : vol.vop_time_increment_resolution;
  if (!(vol.fixed_vop_rate && vol.fixed_vop_time_increment != 0) && info.input_rate > 0) rate = info.input_rate;
  info.rate = rate;
  info.frame_period = 1.0 / rate;
  return record.SetConfiguration(detector.GetData(), detector.GetDataSize());
}

// The record of an H.263 stream from its first picture header; -29 when memory runs out. The
// host's rate wins, then the header's own picture clock.
int32_t FillH263Record(const SPL_H263::H263HdrPicture& picture, StreamRecord& record) {
  constexpr double kStandardRate = 30000.0 / 1001.0;
  mp4_stream_info& info = record.info();
  info.handler = FourCC("vide");
  info.codec = FourCC("h263");
  info.width = static_cast<uint32_t>(picture.GetWidth());
  info.height = static_cast<uint32_t>(picture.GetHeight());
  info.pixel_aspect[0] = info.pixel_aspect[1] = 1;
  double rate = kStandardRate;
  if (info.input_rate > 0) {
    rate = info.input_rate;
  } else if (picture.HasCustomClock()) {
    rate = kSeconds / static_cast<double>(picture.GetFrameDuration());
  }
  info.rate = rate;
  info.frame_period = 1.0 / rate;
  uint8_t configuration[mp4box::kH263ConfigurationBytes];
  info.level = mp4box::WriteH263Configuration(info.width, info.height, configuration);
  return record.SetConfiguration(configuration, sizeof configuration);
}

// H.263 pictures: 1 when the record was filled, 0 when the data holds none.
int32_t SetupH263Record(const mp4_data_record& data, StreamRecord& record) {
  SPL_H263::H263StreamDescriptor h263;
  if (h263.Detect(data.data, data.length, 0)) {
    const int32_t status = FillH263Record(h263.picture, record);
    return status < 0 ? status : 1;
  }
  return h263.AllocationFailed() ? kEngineNoMemory : 0;
}

// Data no detector accepts: file data that may still become a stream waits for more.
int32_t UndetectedStatus(const mp4_data_record& data, bool pushed) {
  if (pushed) return kStreamNotSupported;
  if (data.length > kDtsHdHeaderLength && std::memcmp(data.data, kDtsHdHeader, kDtsHdHeaderLength) == 0) {
    return kStreamNotSettled;
  }
  if (data.length < kDetectionWindow && (MayBecomeH264(data.data, data.length) || MayBecomeFramedAudio(data.data, data.length) ||
                                          MayBecomeJpeg2000(data.data, data.length) || MayBecomeH263(data.data, data.length) ||
                                          MayBecomeAmr(data.data, data.length))) {
    return kStreamNotSettled;
  }
  return kStreamNotSupported;
}

}  // namespace

int32_t CMP4MuxerEngine::SetupByDetection(StreamRecord& record, const mp4_data_record& data, uint32_t reserved_id,
                                          PcmFraming* framing) {
  int32_t status = 0;
  DtsDetection dts = DtsDetection::kNone;
  SPL_H264::H264StreamDescriptor h264;
  if (h264.Detect(data.data, data.length, true)) {
    status = FillH264Record(h264, record);
  } else if (h264.AllocationFailed()) {
    return kEngineNoMemory;
  } else if (SPL_MPEG4::MPEG4StreamDescriptor mpeg4; mpeg4.Detect(data.data, data.length)) {
    status = FillMpeg4Record(mpeg4, record);
  } else if (mpeg4.AllocationFailed()) {
    return kEngineNoMemory;
  } else {
    // Pushed data is probed strictly unless the settings relax it.
    const uint32_t strict = pushed_ && owner_.Settings().relaxed_detection == 0 ? 1 : 0;
    status = SetupMpeg2RecordByDetection(data.data, data.length, strict, record);
    if (status == 0) {
      status = SetupAacRecordByDetection(data.data, data.length, strict, owner_.Callbacks().wrn_printf,
                                         owner_.Callbacks().inf_printf, record);
    }
    if (status == 0) status = SetupAc3RecordByDetection(data.data, data.length, strict != 0, record);
    if (status == 0) status = SetupMpegAudioRecordByDetection(data.data, data.length, strict, record);
    if (status == 0) status = SetupH263Record(data, record);
    if (status == 0) status = SetupAmrRecordByDetection(data.data, data.length, strict != 0, record);
    if (status == 0) {
      status = SetupPcmRecordByDetection(data.data, data.length, box_settings_.bIsSonyPcm != 0,
                                         owner_.Callbacks().wrn_printf, record, framing);
      if (status == kStreamNotSettled && data.length >= kDetectionWindow) status = kStreamNotSupported;
      if (status == kStreamNotSettled) return status;
    }
    if (status == 0) {
      dts = SetupDtsRecordByDetection(data.data, data.length, strict != 0, record, &status);
      if (dts != DtsDetection::kNone && status == 0) status = 1;
    }
    if (status == 0) {
      status = SetupJpeg2000RecordByDetection(data.data, data.length, owner_.Settings().InputVideoTimescale,
                                              box_settings_.bISForSonyPSP != 0, record);
    }
    if (status == 0 && !pushed_) status = SetupAc3RecordFromFirstSync(data.data, data.length, record);
    if (status == 0) return UndetectedStatus(data, pushed_);
  }
  if (status >= 0) status = SetupKnownStream(record, reserved_id);
  if (dts != DtsDetection::kNone && owner_.Callbacks().wrn_printf) owner_.Callbacks().wrn_printf(DtsDetectedFormat(dts), status);
  return status == 0 && framing->framing_header ? kDropFramingHeader : status;
}

}  // namespace mp4mux
