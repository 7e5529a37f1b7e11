// Edit lists of the player-device modes (iPod and iPhone, compatibility profile 8, QuickTime):
// one entry per track, the video starting at its first composition offset where the mode
// asks for it, and the audio lasting as long as the video.
#include "mux/engine/engine.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

// Where the video's edit starts: the first picture's composition offset, or 0.
int64_t VideoMediaTime(const mp4box::CMP4TrackAtom& video, bool use_first_offset) {
  const mp4box::CMP4SampleTableAtom* table = video.GetSampleTable();
  const mp4box::CMP4CompositionTimeToSampleAtom* offsets = table ? table->GetCompositionOffset() : nullptr;
  return offsets && use_first_offset ? offsets->GetFirstOffset() : 0;
}

}  // namespace

int32_t CMP4MuxerEngine::AddModeEdits() {
  if (box_settings_.bISForSonyPSP) return SetPspMetadata();
  const bool profile8 = box_settings_.compatibilityProfile == 8;
  if (!box_settings_.bIsForiPod && !profile8 && !box_settings_.bIsQuickTimeFormat) {
    // Video with reordered pictures would start at its composition delay while audio starts
    // at 0; fragmented output writes the same edit. Sony PCM files give every track its edit.
    return movie_->AddStartEdits(box_settings_.bIsSonyPcm != 0);
  }
  mp4box::CMP4TrackAtom* video = movie_->FindTrackByHandler(FourCC("vide"));
  mp4box::CMP4TrackAtom* audio = movie_->FindTrackByHandler(FourCC("soun"));
  int32_t status = 0;
  if (video) {
    const bool use_first_offset = profile8 || box_settings_.nMedia_time_offset != 0;
    status = video->AddEdit(video->GetTrackDuration(), VideoMediaTime(*video, use_first_offset), nullptr);
  }
  mp4box::CMP4TrackAtom* timecode = movie_->FindTrackByHandler(FourCC("tmcd"));
  if (status >= 0 && box_settings_.bIsQuickTimeFormat && video && video->GetEdit() && timecode &&
      timecode->GetEdit()) {
    status = timecode->AddEdit(video->GetTrackDuration(), 0, nullptr);
  }
  if (status >= 0 && audio) {
    // The edit keeps all of the audio; the track header gives the video's duration, which
    // the players of these modes expect of both tracks.
    status = audio->AddEdit(audio->GetTrackDuration(), 0, nullptr);
    if (status >= 0 && video) status = audio->SetTrackDuration(video->GetTrackDuration());
  }
  return status;
}

}  // namespace mp4mux
