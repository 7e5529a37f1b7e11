// Finishing fragmented output: the movie box written at the start gets the movie's duration
// in its 'mehd' and goes out again over its first place, then the random-access index closes
// the file.
#include "mux/engine/status.h"
#include "mux/fragmented/writer.h"

namespace mp4mux {
namespace {

constexpr int64_t kClockRate = 10000000;

// Subtitle tracks are laid over the picture: they take the size of the last track that has
// one.
void GiveSubtitlesThePictureSize(mp4box::CMP4MovieAtom& movie) {
  uint32_t width = 0;
  uint32_t height = 0;
  for (mp4box::CMP4TrackAtom* track = movie.GetFirstTrack(); track; track = movie.GetNextTrack()) {
    const mp4box::CMP4TrackHeaderAtom* header = track->GetTrackHeader();
    if (header && header->GetWidth() != 0 && header->GetHeight() != 0) {
      width = header->GetWidth();
      height = header->GetHeight();
    }
  }
  for (mp4box::CMP4TrackAtom* track = movie.GetFirstTrack(); track; track = movie.GetNextTrack()) {
    mp4box::CMP4TrackHeaderAtom* header = track->GetTrackHeader();
    if (header && track->GetHandlerType() == static_cast<int32_t>(mp4box::FourCC("subt"))) {
      header->SetDimensions(width, height);
    }
  }
}

}  // namespace

// The edit spans the whole track: its decode clock in the movie timescale.
int32_t CFragmentedWriter::SetEditDuration(const TrackState& track, uint32_t timescale) {
  const mp4box::MP4EditEntry* current = track.edit_list->GetEntry(track.edit_entry);
  if (!current || track.decode_clock < 0) return kEngineInvalid;
  const unsigned __int128 duration = static_cast<unsigned __int128>(track.decode_clock) * timescale / kClockRate;
  if (duration > UINT64_MAX) return kEngineInvalid;
  mp4box::MP4EditEntry edit = *current;
  edit.segmentDuration = static_cast<uint64_t>(duration);
  return track.edit_list->SetEntry(track.edit_entry, edit);
}

int32_t CFragmentedWriter::Finish() {
  if (!index_ || !extends_header_) return kEngineInvalid;  // output has not started
  const mp4box::CMP4MovieHeaderAtom* header = movie_.GetMovieHeader();
  if (!header) return kEngineNoMemory;
  const uint32_t timescale = header->GetTimescale();
  GiveSubtitlesThePictureSize(movie_);
  int32_t status = extends_header_->SetDurationFromClock(LargestDecodeClock(), timescale);
  for (const auto& entry : tracks_) {
    if (status < 0) break;
    const TrackState& track = entry.second;
    if (track.edit_list) status = SetEditDuration(track, timescale);
  }
  if (status >= 0) status = movie_.CalculateSize();
  if (status < 0) return status;
  // The first fragment follows the movie box: a box of another size would overwrite it or
  // leave a gap.
  if (movie_.GetSize() != first_movie_size_) {
    host_.ErrorPrinter()("The movie box changed its size from %llu to %llu bytes; the fragments after it are kept\n",
                         static_cast<unsigned long long>(first_movie_size_),
                         static_cast<unsigned long long>(movie_.GetSize()));
    return mp4box::kSizeMismatch;
  }
  status = host_.WriteBox(movie_, BoxPlacement::kOverwrite, false);
  if (status >= 0) status = host_.WriteBox(*index_, BoxPlacement::kAppend, false);
  return status;
}

}  // namespace mp4mux
