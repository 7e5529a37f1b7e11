// ISMA output: the first video and the first audio track are announced through an object
// descriptor stream (track 2) and a scene description stream (track 1), each one command
// sample long, and the 'iods' lists those two streams instead of the media tracks.
#include <cstring>
#include <new>

#include "boxes/descriptors/od_commands.h"
#include "boxes/sample_tables/sample_table_atom.h"
#include "mux/engine/engine.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

constexpr uint32_t kSceneTrack = 1;
constexpr uint32_t kObjectDescriptorTrack = 2;
constexpr uint32_t kCommandTimescale = 600;
// The object descriptor IDs the scene commands below refer to.
constexpr uint16_t kAudioObjectDescriptor = 10;
constexpr uint16_t kVideoObjectDescriptor = 20;
// 'iods' profile levels: 0xFE "no profile specified" for a kind present, 0xFF "none" else.
constexpr uint8_t kProfilePresent = 0xFE;
constexpr uint8_t kProfileAbsent = 0xFF;
constexpr size_t kAudioProfileLevel = 2;
constexpr size_t kVisualProfileLevel = 3;
constexpr uint32_t kCommandBufferSize = 256;

struct SceneCommand {
  const uint8_t* bytes;
  uint32_t size;
};

// The scene of the streams present: a BIFS scene replace command that places the audio
// object (descriptor 10), the video object (descriptor 20), or both.
SceneCommand SetBifsCommand(bool has_video, bool has_audio) {
  static constexpr uint8_t kAudioOnly[] = {0xC0, 0x10, 0x12, 0x81, 0x30, 0x2A, 0x05, 0x7C};
  static constexpr uint8_t kVideoOnly[] = {0xC0, 0x10, 0x12, 0x60, 0x42, 0x82, 0x28, 0x29, 0xD0, 0x4F, 0x00};
  static constexpr uint8_t kBoth[] = {0xC0, 0x10, 0x12, 0x81, 0x30, 0x2A, 0x05, 0x72,
                                      0x60, 0x42, 0x82, 0x28, 0x29, 0xD0, 0x4F, 0x00};
  if (has_video && has_audio) return {kBoth, sizeof kBoth};
  if (has_video) return {kVideoOnly, sizeof kVideoOnly};
  return {kAudioOnly, sizeof kAudioOnly};
}

}  // namespace

int32_t CMP4MuxerEngine::AddIsmaObjectDescriptors() {
  struct Announced {
    mp4box::CMP4TrackAtom* track;
    uint32_t handler;
    uint16_t descriptor_id;
  };
  const Announced candidates[] = {
      {movie_->FindTrackByHandler(FourCC("vide")), FourCC("vide"), kVideoObjectDescriptor},
      {movie_->FindTrackByHandler(FourCC("soun")), FourCC("soun"), kAudioObjectDescriptor},
  };
  const bool has_video = candidates[0].track != nullptr;
  const bool has_audio = candidates[1].track != nullptr;
  if (!has_video && !has_audio) return 0;  // nothing to describe; a scene of nothing is no scene
  if (!movie_->GetObjectDescriptor()) {
    const int32_t status = movie_->AddObjectDescriptor();
    if (status < 0) return status;
  }
  mp4box::CMP4ObjectDescriptorAtom& iods = *movie_->GetObjectDescriptor();

  mp4::descriptor::ObjectDescriptorUpdate update;
  std::vector<uint32_t> referenced;  // the 'mpod' list: ES_ID_Ref n names its n-th entry
  for (const Announced& candidate : candidates) {
    if (!candidate.track) continue;
    std::unique_ptr<SPL_MPEG4::MPEG4DescriptorES> es;
    int32_t status = movie_->GetESDescriptorByHandler(candidate.handler, &es);
    if (status >= 0) status = movie_->SetTrackDecoderConfig(*candidate.track, *es);
    if (status < 0) return status;
    const uint32_t track_id = static_cast<uint32_t>(candidate.track->GetTrackID());
    referenced.push_back(track_id);
    std::unique_ptr<mp4::descriptor::FileFormatOD> od(new (std::nothrow) mp4::descriptor::FileFormatOD);
    if (!od) return kEngineNoMemory;
    od->ObjectDescriptorID = candidate.descriptor_id;
    od->AddEsIdRef(static_cast<uint16_t>(referenced.size()));
    update.AddDescriptor(std::move(od));
    iods.RemoveTrackID(track_id);
  }
  iods.SetProfileLevel(kAudioProfileLevel, has_audio ? kProfilePresent : kProfileAbsent);
  iods.SetProfileLevel(kVisualProfileLevel, has_video ? kProfilePresent : kProfileAbsent);

  uint8_t command[kCommandBufferSize];
  SPL::BitstreamWriter writer;
  writer.Init(command, sizeof command);
  if (!update.Write(writer)) return kEngineInvalid;
  const double seconds = static_cast<double>(LargestDecodeClock()) / 10000000.0;
  int32_t status =
      AddCommandTrack(kObjectDescriptorTrack, FourCC("odsm"), command, writer.GetBytePos(), seconds);
  mp4box::CMP4TrackAtom* od_track = movie_->GetTrack(kObjectDescriptorTrack, false);
  if (status >= 0 && !od_track) status = kEngineNoMemory;
  for (size_t i = 0; status >= 0 && i < referenced.size(); ++i) {
    status = movie_->AddTrackReference(*od_track, FourCC("mpod"), referenced[i]);
  }
  if (status < 0) return status;
  const SceneCommand scene = SetBifsCommand(has_video, has_audio);
  return AddCommandTrack(kSceneTrack, FourCC("sdsm"), scene.bytes, scene.size, seconds);
}

int32_t CMP4MuxerEngine::AddCommandTrack(uint32_t track_id, uint32_t handler, const uint8_t* command,
                                         uint32_t size, double seconds) {
  int32_t status = movie_->AddNullMediaHeader(track_id, handler);
  if (status < 0) return status;
  mp4_stream_info info{};
  info.track_id = track_id;
  info.handler = handler;
  info.codec = handler;
  info.rate = kCommandTimescale;  // the rate an entry of no frame rate takes as its timescale
  mp4box::MP4TrackSetup setup;
  setup.trackId = track_id;
  setup.handlerType = FourCC("nmhd");  // the media information header of these streams
  setup.codec = handler;
  setup.streamRecord = &info;
  status = movie_->SetupTrack(setup);
  mp4box::CMP4TrackAtom* track = movie_->GetTrack(track_id, false);
  mp4box::CMP4SampleDescriptionAtom* description = track ? track->GetSampleDescription() : nullptr;
  if (status >= 0 && !description) status = kEngineNoMemory;
  if (status < 0) return status;
  // The decoder buffer holds the one command.
  description->SetEntryParameter(size);

  const uint64_t offset = NextMediaOffset();
  status = movie_->AddSample(track_id, 1, offset, offset, size, seconds, true, 0, mp4box::kNotPcm);
  if (status >= 0) status = movie_->SetTrackSampleFlags(track_id, false, true);
  if (status >= 0 && seconds > 0) {
    // One sample: its own rate is the peak rate too.
    const double bitrate = size * 8.0 / seconds;
    const uint32_t peak = bitrate < 4294967295.0 ? static_cast<uint32_t>(bitrate) : 0xFFFFFFFFu;
    status = movie_->SetTrackBitrate(track_id, seconds, size, peak);
  }
  if (status < 0) return status;
  if (offset > largest_chunk_offset_) largest_chunk_offset_ = offset;
  SampleBlock bytes(new (std::nothrow) uint8_t[size]);
  if (!bytes) return kEngineNoMemory;
  std::memcpy(bytes.get(), command, size);
  return EmitSample(std::move(bytes), size);
}

}  // namespace mp4mux
