// Sony PCM files: the movie's 'meta' carries the NonRealTimeMeta document of the material,
// built from the MPEG-2 video track and the audio track when the file is finished.
#include <numeric>

#include "boxes/metadata/meta_atom.h"
#include "boxes/metadata/nrt_meta.h"
#include "mux/engine/engine.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

// The document's view of the video track's elementary stream descriptor.
mp4box::NrtVideoParams VideoParamsOf(const mp4box::CMP4TrackAtom& track) {
  mp4box::NrtVideoParams video;
  const mp4box::CMP4SampleDescriptionAtom* description = track.GetSampleDescription();
  const mp4box::CMP4ESDAtom* esds = description ? description->GetEsds() : nullptr;
  if (!esds) return video;
  const mp4box::EsStreamProperties& p = esds->Properties();
  video.frameRate = p.rate;
  video.pictureStructure = p.interlaced;
  video.width = p.width;
  video.height = p.height;
  video.profile = p.profile;
  video.level = p.level;
  video.bitRate = esds->GetMaxBitrate();
  // The display aspect ratio: the picture size stretched by the pixel aspect, reduced.
  const uint64_t across = uint64_t(p.width) * (p.hSpacing ? p.hSpacing : 1);
  const uint64_t down = uint64_t(p.height) * (p.vSpacing ? p.vSpacing : 1);
  const uint64_t divisor = across && down ? std::gcd(across, down) : 1;
  video.aspectSecond = static_cast<uint32_t>(across / divisor);
  video.aspectFirst = static_cast<uint32_t>(down / divisor);
  return video;
}

}  // namespace

int32_t CMP4MuxerEngine::AddNonRealTimeMeta() {
  int32_t status = movie_->AddMeta();
  auto* meta = dynamic_cast<mp4box::CMetaAtom*>(movie_->GetMeta());
  if (status < 0 || !meta || !meta->GetXml()) return status < 0 ? status : kEngineNoMemory;
  mp4box::CMP4XMLAtom& xml = *meta->GetXml();
  namespace NrtMeta = mp4box::NrtMeta;
  NrtMeta::Init(xml, box_settings_.metadataParameters);
  xml.State().creationTime = box_settings_.creationTime;
  status = NrtMeta::Build(xml, nrt_sources_);
  if (status < 0) return status;
  if (const mp4box::CMP4TrackAtom* video = movie_->FindTrackByHandler(FourCC("vide"))) {
    const int64_t samples = video->GetSampleSizeCount();
    const uint32_t frames = samples > 0 ? static_cast<uint32_t>(samples) : 0;
    xml.State().frameCount = frames;
    const mp4box::NrtVideoParams params = VideoParamsOf(*video);
    NrtMeta::AppendDuration(xml, frames);
    NrtMeta::AppendVideoFormat(xml, params);
    NrtMeta::AppendLtcChangeTable(xml, params);
  }
  if (const mp4box::CMP4TrackAtom* audio = movie_->FindTrackByHandler(FourCC("soun"))) {
    const mp4box::SampleEntryRecord* entry = audio->GetSampleEntry(1);
    NrtMeta::AppendAudioFormat(xml, entry ? entry->channelCount : 0);
  }
  return 0;
}

}  // namespace mp4mux
