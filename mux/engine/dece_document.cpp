// DECE output's required-metadata document: the boxes that hold it from the start, the media
// profile and the room the movie box keeps at the front of the file, and at the end the
// document completed with the tracks and the run length, written into the movie box and
// handed to the output's owner as a tagged record.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "boxes/metadata/dece_metadata.h"
#include "boxes/metadata/track_metadata_xml.h"
#include "boxes/movie/free_space_atom.h"
#include "mux/engine/engine.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

// Room in the movie box for what finishing adds (the completed document above all), taken
// from the 'free' box as the movie grows.
constexpr uint64_t kReservedFreeBytes = 339968;
// The tag of the output record that carries the document text to the output's owner.
constexpr uint32_t kDocumentRecordTag = 0x000F0817;
constexpr uint64_t kClockRate = 10000000;

struct PictureSize {
  uint32_t width, height;
};

constexpr PictureSize kStandardSizes[] = {{704, 480}, {704, 576}, {640, 480}, {640, 360}, {480, 480},
                                          {480, 360}, {854, 480}, {426, 360}, {560, 360}, {320, 360}};
constexpr PictureSize kPortableSizes[] = {{320, 180}, {320, 240}, {416, 240}};
constexpr PictureSize kHighSizes[] = {{1280, 720}, {1920, 1080}, {1440, 1080}, {1440, 810}, {960, 720}, {960, 810}};

template <size_t N>
bool Lists(const PictureSize (&sizes)[N], uint32_t width, uint32_t height) {
  for (const PictureSize& size : sizes) {
    if (size.width == width && size.height == height) return true;
  }
  return false;
}

// The media profile of a picture size; 0 for a size no profile lists.
uint32_t DeceMediaProfile(uint32_t width, uint32_t height) {
  if (Lists(kStandardSizes, width, height)) return mp4box::kDeceProfileSd;
  if (Lists(kPortableSizes, width, height)) return mp4box::kDeceProfilePd;
  if (Lists(kHighSizes, width, height)) return mp4box::kDeceProfileHd;
  return 0;
}

mp4box::TrackMetadataDescription DescribeTrack(const CMP4Buffer& buffer) {
  const mp4_stream_info& info = buffer.GetRecord();
  mp4box::TrackMetadataDescription track;
  track.trackID = info.track_id;
  track.handler = info.handler;
  track.codec = info.codec;
  track.subtitleKind = info.variant;
  track.sampleRate = info.rate;
  track.maxBitrate = buffer.GetMaxBitrate();
  track.width = info.width;
  track.height = info.height;
  track.bitDepth = info.sample_size;
  track.profile = info.profile;
  track.level = info.level;
  track.channels = info.channels;
  track.language = info.language;
  return track;
}

}  // namespace

int32_t CMP4MuxerEngine::PrepareDeceMovie() {
  const mp4box::CMP4TrackAtom* video = movie_->FindTrackByHandler(FourCC("vide"));
  const mp4box::CMP4TrackHeaderAtom* header = video ? video->GetTrackHeader() : nullptr;
  mp4box::DECENS::CDECEReqMetaXMLAtom* document = mp4box::FindRequiredMetadataXml(*movie_);
  mp4box::CAssetInformationAtom* info = mp4box::FindAssetInformation(*movie_);
  if (document && info && header) {
    const uint32_t profile = DeceMediaProfile(header->GetWidth(), header->GetHeight());
    if (profile == 0) {
      owner_.Callbacks().err_printf("No DECE media profile for a picture of %ux%u\n", header->GetWidth(),
                                    header->GetHeight());
      return kEngineUnsupported;
    }
    info->SetProfileVersion(profile);
    mp4box::SetDeceMediaProfile(*document, profile);
  }
  // Subtitles count in the video's time base.
  for (uint32_t i = 0; video && i < manager_->GetBufferCount(); ++i) {
    const CMP4Buffer& buffer = *manager_->GetBufferAt(i);
    if (buffer.GetHandler() != FourCC("subt")) continue;
    const int32_t status = movie_->SetTrackTimescale(buffer.GetTrackId(), video->GetMediaTimescale());
    if (status < 0) return status;
  }
  auto* free_box = new (std::nothrow) mp4box::CMP4FreeSpaceAtom(&tree_context_);
  if (free_box) free_box->SetDataSize(kReservedFreeBytes, false);
  const int32_t added = movie_->AddChild(free_box);
  if (added < 0) return added == mp4box::kNullArgument ? kEngineNoMemory : added;
  return movie_->ReserveSpace();
}

int32_t CMP4MuxerEngine::CompleteDeceDocument() {
  mp4box::DECENS::CDECEReqMetaXMLAtom* document = mp4box::FindRequiredMetadataXml(*movie_);
  if (!document) return 0;
  for (uint32_t i = 0; i < manager_->GetBufferCount(); ++i) {
    const CMP4Buffer& buffer = *manager_->GetBufferAt(i);
    const mp4box::TrackMetadataDescription track = DescribeTrack(buffer);
    mp4box::BuildTrackMetadataXml(*document, &track, fragmented_->LargestFragmentSize(buffer.GetTrackId()));
  }
  const int64_t clock = fragmented_->LargestDecodeClock();
  mp4box::SetRunLength(*document, clock > 0 ? static_cast<uint64_t>(clock) / kClockRate : 0);
  // A document that cannot be written out again would leave the host's text in the file.
  int32_t status = document->UpdateText();
  if (status < 0) return status;
  if (!document->GetDocument()) return 0;  // the host gave none

  const std::string& text = document->GetText();
  std::unique_ptr<OutputRecord> record(new (std::nothrow) OutputRecord);
  if (!record) return kEngineNoMemory;
  record->data.reset(new (std::nothrow) uint8_t[text.size() + 1]);
  if (!record->data) return kEngineNoMemory;
  std::memcpy(record->data.get(), text.c_str(), text.size() + 1);
  record->size = text.size() + 1;
  record->aux_tag = kDocumentRecordTag;
  owner_.PushOutputSample(record.release());
  return 0;
}

}  // namespace mp4mux
