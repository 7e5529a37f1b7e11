// Start of fragmented output and the writing passes: which buffers' fragments go out, in
// which order, and what happens to samples no fragment record covers at the end.
#include "mux/fragmented/writer.h"

#include <algorithm>
#include <new>

#include "boxes/core/box_settings.h"
#include "boxes/movie/movie_header_atom.h"
#include "boxes/movie/track_atom.h"
#include "mux/engine/status.h"
#include "parsers/framework/media_time.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

bool Timed(uint32_t handler) { return handler == FourCC("vide") || handler == FourCC("soun"); }

int64_t SaturatedEnd(int64_t start, int64_t duration) {
  int64_t end = 0;
  return __builtin_add_overflow(start, duration, &end) ? INT64_MAX : end;
}

}  // namespace

int32_t CFragmentedWriter::Init() {
  mp4box::CMP4MovieHeaderAtom* header = movie_.GetMovieHeader();
  if (!header) return kEngineNoMemory;
  header->SetVersion(1);
  header->SetTimescale(kMovieTimescale);
  return 0;
}

int32_t CFragmentedWriter::AddExtension(IFragmentExtension* extension) {
  try {
    extensions_.push_back(extension);
  } catch (const std::bad_alloc&) {
    return kEngineNoMemory;
  }
  return 0;
}

int32_t CFragmentedWriter::StartOutput() {
  int32_t status = movie_.CreateChild(FourCC("mvex"), nullptr);
  mp4box::CMovieExtendsAtom* extends = movie_.GetMovieExtends();
  if (status < 0) return status;
  if (!extends) return kEngineNoMemory;
  status = extends->AddMovieExtendsHeader(&extends_header_);
  if (status < 0) return status;

  index_.reset(new (std::nothrow) mp4box::CMovieFragmentRandomAccessAtom(context_));
  if (!index_) return kEngineNoMemory;
  CMP4BuffersManager& buffers = host_.BuffersManager();
  for (uint32_t i = 0; i < buffers.GetBufferCount(); ++i) {
    const CMP4Buffer& buffer = *buffers.GetBufferAt(i);
    const uint32_t track_id = buffer.GetTrackId();
    status = extends->AddTrackExtends(track_id, nullptr);
    if (status >= 0 && buffer.GetHandler() == FourCC("vide")) status = ReserveEdit(track_id);
    if (status >= 0) status = index_->AddTrackFragmentRandomAccess(track_id, nullptr);
    if (status < 0) return status;
  }
  status = index_->AddRandomAccessOffset();
  if (status >= 0 && IsDeceProfile(*context_->settings)) {
    status = AddExtension(&trick_play_);
    if (status >= 0) status = AddExtension(&sub_samples_);
  }
  if (status < 0) return status;

  movie_.SetFileOffset(host_.OutputPosition());
  status = host_.WriteBox(movie_, BoxPlacement::kAppend, false);
  if (status < 0) return status;
  first_movie_size_ = movie_.GetSize();
  return 0;
}

// The movie box is written before any composition offset is known and must keep its size,
// so the edit is there from the start: version 1 holds any duration and media time.
int32_t CFragmentedWriter::ReserveEdit(uint32_t track_id) {
  mp4box::CMP4TrackAtom* trak = movie_.GetTrack(track_id, false);
  TrackState* track = StateOf(track_id);
  if (!trak || !track) return kEngineNoMemory;
  const int32_t status = trak->AddEdit(0, 0, &track->edit_entry);
  if (status < 0) return status;
  track->edit_list = trak->GetEdit()->GetEditList();
  track->edit_list->SetVersion(1);
  return 0;
}

int32_t CFragmentedWriter::Write(bool final) {
  if (!index_) return kEngineInvalid;  // output has not started
  CMP4BuffersManager& buffers = host_.BuffersManager();
  while (host_.HasDataToWrite(final)) {
    bool wrote = false;
    const int32_t status = RunPass(final, &wrote);
    if (status < 0) return status;
    buffers.RefreshReadySet();
    buffers.ProcessBuffers();
    // A pass that moves nothing would repeat for ever: the rest waits for more input, or
    // goes out as the last fragments once the streams are complete.
    if (!wrote) return final ? WriteRemainders() : 0;
  }
  return 0;
}

int32_t CFragmentedWriter::RunPass(bool final, bool* wrote) {
  std::vector<Candidate> candidates;
  int32_t status = CollectCandidates(final, &candidates);
  for (const Candidate& candidate : candidates) {
    if (status < 0) break;
    status = WriteFragment(*candidate.buffer, candidate.group.count, wrote);
    if (status >= 0) candidate.buffer->PopFragment();
  }
  return status;
}

// The fragments due in this pass: one per buffer, none starting after the earliest end of a
// timed one (so that tracks stay interleaved), earliest first.
int32_t CFragmentedWriter::CollectCandidates(bool final, std::vector<Candidate>* candidates) {
  int64_t earliest_end = INT64_MAX;
  try {
    const uint32_t passes = host_.GetPassCount(final);
    for (uint32_t index = 0; index < passes; ++index) {
      CMP4Buffer* buffer = host_.GetNextBuffer(index, final);
      if (!buffer) continue;
      const bool seen = std::any_of(candidates->begin(), candidates->end(),
                                    [buffer](const Candidate& c) { return c.buffer == buffer; });
      GroupRecord group;
      if (seen || !buffer->GetFragmentInfo(final, &group)) continue;
      TrackState* track = StateOf(buffer->GetTrackId());
      if (!track) return kEngineNoMemory;
      // A record that describes no sample would make an empty fragment.
      if (!group.HasSamples()) continue;
      const int64_t start = IsKnownTime(group.start) ? group.start : track->decode_clock;
      if (Timed(buffer->GetHandler())) earliest_end = std::min(earliest_end, SaturatedEnd(start, group.duration));
      candidates->push_back({buffer, group, start});
    }
  } catch (const std::bad_alloc&) {
    return kEngineNoMemory;
  }
  candidates->erase(std::remove_if(candidates->begin(), candidates->end(),
                                   [earliest_end](const Candidate& c) { return c.start > earliest_end; }),
                    candidates->end());
  std::stable_sort(candidates->begin(), candidates->end(), [](const Candidate& a, const Candidate& b) {
    return a.start != b.start ? a.start < b.start : a.buffer->GetTrackId() < b.buffer->GetTrackId();
  });
  return 0;
}

// At the end, samples no fragment record covers (a group that never closed) go out as each
// buffer's last fragment.
int32_t CFragmentedWriter::WriteRemainders() {
  CMP4BuffersManager& buffers = host_.BuffersManager();
  for (uint32_t i = 0; i < buffers.GetBufferCount(); ++i) {
    CMP4Buffer& buffer = *buffers.GetBufferAt(i);
    uint32_t count = 0, bytes = 0;
    buffer.GetQueuedInfo(&count, &bytes);
    if (count == 0) continue;
    bool wrote = false;
    const int32_t status = WriteFragment(buffer, count, &wrote);
    if (status < 0) return status;
    while (buffer.GetFragmentCount() > 0) buffer.PopFragment();
  }
  buffers.RefreshReadySet();
  return host_.HasDataToWrite(true) ? kEngineInvalid : 0;
}

CFragmentedWriter::TrackState* CFragmentedWriter::StateOf(uint32_t track_id) {
  auto it = tracks_.find(track_id);
  if (it != tracks_.end()) return &it->second;
  mp4box::CMP4TrackAtom* track = movie_.GetTrack(track_id, false);
  if (!track) return nullptr;
  TrackState state;
  state.timescale = track->GetMediaTimescale();
  if (state.timescale == 0) return nullptr;
  try {
    return &tracks_.emplace(track_id, state).first->second;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

uint64_t CFragmentedWriter::LargestFragmentSize(uint32_t track_id) const {
  const auto it = tracks_.find(track_id);
  return it == tracks_.end() ? 0 : it->second.largest_fragment;
}

int64_t CFragmentedWriter::LargestDecodeClock() const {
  int64_t largest = 0;
  for (const auto& entry : tracks_) largest = std::max(largest, entry.second.decode_clock);
  return largest;
}

}  // namespace mp4mux
