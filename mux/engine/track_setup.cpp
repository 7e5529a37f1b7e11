// Track set-up: a stream-information record becomes the stream's buffer and parser and its
// track with the sample description; the checks of codecs against the output mode.
#include <cmath>
#include <cstring>

#include "boxes/movie/track_setup.h"
#include "boxes/sample_entries/h263_specific_box_atom.h"
#include "drm/encryption_applier.h"
#include "mux/engine/aac_stream_setup.h"
#include "mux/engine/amr_stream_setup.h"
#include "mux/engine/compressed_audio_setup.h"
#include "mux/engine/engine.h"
#include "mux/engine/jpeg2000_stream_setup.h"
#include "mux/engine/pcm_stream_setup.h"
#include "parsers/pcm/pcm_frame_cutter.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;


bool IsOneOf(uint32_t code, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (code == mp4box::CMP4BaseAtom::TextToType(name)) return true;
  }
  return false;
}

// Frame duration in 100-ns units from a period in seconds; 0 when it is not usable.
int64_t FrameDuration(double period) {
  const double ticks = period * 10000000.0 + 0.5;
  if (!(ticks >= 1.0) || ticks >= 9.2e18) return 0;
  return static_cast<int64_t>(ticks);
}

}  // namespace

int32_t CMP4MuxerEngine::CheckCodecForMode(const mp4_stream_info& info) const {
  const char* message = nullptr;
  const uint32_t codec = info.codec;
  if (box_settings_.bIsSonyPcm && IsOneOf(codec, {"avc ", "h264", "mp4 ", "aac ", "mp3 ", "h263", "jp2c"})) {
    message = "\nNot supported setting !!\n\n";
  } else if (box_settings_.bIsMJ2Format && info.handler == FourCC("vide") && !IsOneOf(codec, {"jp2c", "mjpg"})) {
    message = "\nNot video codec for MJ2 setting !!\n\n";
  } else if (box_settings_.bIsFlashFormat &&
             IsOneOf(codec, {"jp2c", "mjpg", "mp4 ", "h263", "mpg2", "twos", "sowt", "lpcm"})) {
    message = "\nNot supported video codec for FLash setting !!\n\n";
  }
  if (!message) return 0;
  owner_.Callbacks().err_printf(message);
  return kStreamNotSupported;
}

int32_t CMP4MuxerEngine::SetupKnownStream(StreamRecord& record, uint32_t reserved_id) {
  int32_t status = CheckCodecForMode(record.info());
  if (status >= 0 && record.info().track_id == 0) {
    status = track_ids_.Assign(record.info().handler, &record.info().track_id, reserved_id);
  }
  return status < 0 ? status : SetupTrackForStream(record);
}

int32_t CMP4MuxerEngine::SetupTrackForStream(const StreamRecord& record) {
  const mp4_stream_info& info = record.info();
  // A PCM sample holds one video frame's audio, 40 ms while no video says otherwise.
  const int64_t frame_duration = IsPcmRecordCodec(info.codec) ? PcmFrameCutter::kDefaultVideoFrameDuration
                                                               : FrameDuration(info.frame_period);
  const StreamOrigin origin = record.host_described() ? StreamOrigin::kHostRecord : StreamOrigin::kDetected;
  int32_t status = manager_->RegisterStream(info, frame_duration, origin);
  if (status < 0) return status;
  const bool mode_without_iods = box_settings_.bISForSonyPSP || box_settings_.bIsSonyPcm ||
                                 box_settings_.bIsQuickTimeFormat || box_settings_.bIsMJ2Format ||
                                 box_settings_.bIsFlashFormat;
  if (mode_without_iods || box_settings_.fragmented || movie_->GetObjectDescriptor()) return 0;
  return movie_->AddObjectDescriptor();
}

int32_t CMP4MuxerEngine::BuildTracks() {
  // In track order, whatever order the streams were recognised in.
  for (const auto& entry : set_up_records_) {
    const int32_t status = BuildTrack(entry.second);
    if (status < 0) return status;
  }
  return 0;
}

int32_t CMP4MuxerEngine::BuildTrack(const StreamRecord& record) {
  const mp4_stream_info& info = record.info();
  mp4box::MP4TrackSetup setup;
  setup.trackId = info.track_id;
  setup.handlerType = info.handler;
  setup.codec = info.codec;
  setup.rate = info.rate;
  setup.language = info.language;
  setup.displayAspectNumerator = info.display_aspect[0];
  setup.displayAspectDenominator = info.display_aspect[1];
  setup.configuration = static_cast<const uint8_t*>(info.configuration);
  setup.configurationLength = info.configuration_size;
  setup.streamRecord = &info;
  // A track the provider encrypts gets its protected sample entry now, before the movie box
  // is first written, so that finishing rewrites it at the same size.
  mp4box::MP4TrackProtection protection;
  CMP4Buffer* buffer = manager_->GetBuffer(info.track_id);
  if (IDrmEncryptionApplier* applier = buffer ? buffer->GetEncryptionApplier() : nullptr) {
    drm_key_record* key = nullptr;
    if (applier->GetTrackKeyInfo(&key) != 0 || !key) return kStreamNotSupported;
    protection.ivSize = key->ivSize;
    std::memcpy(protection.kid, key->kid, sizeof protection.kid);
    setup.protection = &protection;
  }
  int32_t status = movie_->SetupTrack(setup);
  // JPEG 2000 tracks take their size from the codestream's SIZ, as given.
  const bool sized = record.host_described() || IsJpeg2000Codec(info.codec);
  if (status >= 0 && sized && info.width != 0 && info.height != 0) {
    status = movie_->SetTrackDimensions(info.track_id, info.width, info.height);
  }
  return status;
}

namespace {

// The configuration a host's record needs and may lack; -28 when it cannot be made.
int32_t CompleteHostRecord(StreamRecord& record, double inputVideoTimescale) {
  mp4_stream_info& info = record.info();
  if (info.codec == FourCC("aac ")) return CompleteHostAacRecord(record);
  if (IsPcmRecordCodec(info.codec)) return CompleteHostPcmRecord(record);
  if (info.codec == FourCC("ac-3") || info.codec == FourCC("ec-3")) return CompleteHostAc3Record(record);
  if (info.codec == FourCC("amr ")) return CompleteHostAmrRecord(record);
  if (info.codec == FourCC("h263")) {
    uint8_t configuration[mp4box::kH263ConfigurationBytes];
    info.level = mp4box::WriteH263Configuration(info.width, info.height, configuration);
    return record.SetConfiguration(configuration, sizeof configuration);
  }
  if (info.codec == FourCC("jp2c")) CompleteHostJpeg2000Record(inputVideoTimescale, info);
  // "mp3 " and DTS: without a frame the entry takes rate and channels from the record.
  return 0;
}

}  // namespace

int32_t CMP4MuxerEngine::SetupFromRecord(StreamRecord& record) {
  mp4_stream_info& info = record.info();
  int32_t status = CheckCodecForMode(info);
  if (status < 0) return status;
  const bool video =
      info.handler == FourCC("vide") && IsOneOf(info.codec, {"avc ", "h264", "h263", "mp4 ", "mpg2", "jp2c"});
  const bool audio = info.handler == FourCC("soun") &&
                     (IsOneOf(info.codec, {"aac ", "ac-3", "ec-3", "mp3 ", "amr ", "dtsc", "dtsh", "dtsl", "dtse"}) ||
                      IsPcmRecordCodec(info.codec));
  const bool timecode = info.handler == FourCC("tmcd") && info.codec == FourCC("tmcd");
  const bool subtitle = info.handler == FourCC("subt");
  if (!video && !audio && !timecode && !subtitle) return kEngineUnsupported;
  status = CompleteHostRecord(record, owner_.Settings().InputVideoTimescale);
  if (status < 0) return status;
  // ISMA output keeps 1 and 2 for its scene and object descriptor tracks.
  if (box_settings_.bIsISMACompatibility && (info.track_id == 1 || info.track_id == 2)) return kEngineInvalid;
  if (info.track_id == 0) {
    status = track_ids_.Assign(info.handler, &info.track_id);
    if (status < 0) return status;
  } else if (!track_ids_.Claim(info.track_id)) {
    return kEngineInvalid;  // another track has that number
  }
  record.MarkHostDescribed();
  return SetupTrackForStream(record);
}

}  // namespace mp4mux
