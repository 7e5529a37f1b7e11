// Finishing: once every stream has ended the buffers are flushed and written, durations and
// timescales settled, and the movie box placed after the media data or, through the reorder
// file, in front of it.
#include <new>

#include "mux/engine/engine.h"
#include "mux/engine/layout.h"
#include "mux/engine/psp_metadata.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

constexpr uint32_t kDefaultMovieTimescale = 90000;

}  // namespace

int32_t CMP4MuxerEngine::EndOfStream(uint32_t stream_id) {
  LockGuard guard(lock_);
  auto ended = stream_ended_.find(stream_id);
  // A stream that ends before any detector accepted its data is not supported.
  if (ended == stream_ended_.end()) return kStreamNotSupported;
  if (ended->second) return 0;  // each stream ends once
  ended->second = true;
  ++ended_count_;
  const int32_t status = manager_->SetEnded(stream_id);
  if (status < 0) return status;
  if (!pushed_) HoldStreamsAhead();
  if (ended_count_ < announced_) return 0;
  return WithoutExceptions([this]() -> int32_t { return Finish(); });
}

int32_t CMP4MuxerEngine::Finish() {
  if (!output_started_) {
    const int32_t status = StartOutput();
    if (status < 0) return status;
  }
  // A flush that fails has lost samples: the file would lack them, so the finish fails.
  int32_t status = manager_->FlushAll();
  if (status >= 0 && !fragmented_ && box_settings_.bIsQuickTimeFormat && box_settings_.timecodeStart != 0) {
    status = AddTimecodeTrack();
  }
  if (status < 0) return status;
  manager_->ProcessBuffers();
  status = WriteOutput(true);
  if (status >= 0 && fragmented_) status = CompleteDeceDocument();
  if (status >= 0) status = fragmented_ ? fragmented_->Finish() : FinishPlainOutput();
  if (status < 0) return status;
  status = ResetForNextFile();
  if (status < 0) return status;
  finished_ = true;
  return 0;
}

int32_t CMP4MuxerEngine::FinishPlainOutput() {
  uint32_t reordered_tracks = 0;
  for (uint32_t i = 0; i < manager_->GetBufferCount(); ++i) {
    const int32_t status = FinishTrack(*manager_->GetBufferAt(i), &reordered_tracks);
    if (status < 0) return status;
  }
  // QuickTime's media time offset 2 asks for the offset the file's reordered video needs.
  if (box_settings_.bIsQuickTimeFormat && box_settings_.nMedia_time_offset == 2) {
    if (reordered_tracks != 2) owner_.Callbacks().err_printf("Set media time offset to %d\n", static_cast<int>(reordered_tracks));
    box_settings_.nMedia_time_offset = reordered_tracks;
  }
  int32_t status = SettleMovieTimescale();
  if (status >= 0 && box_settings_.bIsISMACompatibility) status = AddIsmaObjectDescriptors();
  if (status >= 0) status = movie_->FinishTracks();
  if (status >= 0) status = AddModeEdits();
  if (status >= 0 && box_settings_.bIsSonyPcm) status = AddNonRealTimeMeta();
  if (status >= 0) status = movie_first_ ? PlaceMovieBeforeMedia() : PlaceMovieAfterMedia();
  return status;
}

int32_t CMP4MuxerEngine::FinishTrack(CMP4Buffer& buffer, uint32_t* reordered_tracks) {
  const uint32_t track_id = buffer.GetTrackId();
  const uint64_t bytes_received = buffer.GetHeldBytes() + buffer.GetBytesTaken();
  uint8_t constant_duration = 0, constant_size = 0;
  int32_t status = samples_->GetTrackFlags(track_id, &constant_duration, &constant_size);
  if (status < 0) return bytes_received == 0 ? 0 : status;  // a track without samples has no flags
  status = movie_->SetTrackSampleFlags(track_id, box_settings_.audioOffsetMs == 500 && constant_duration, constant_size);
  if (status < 0) return status;
  const double seconds = static_cast<double>(buffer.GetTotalDuration()) / 10000000.0;
  uint32_t max_bitrate = buffer.GetMaxBitrate();
  if (box_settings_.bISForSonyPSP && buffer.GetHandler() == FourCC("soun")) {
    const mp4box::CMP4TrackAtom* track = movie_->GetTrack(track_id, false);
    const mp4box::SampleEntryRecord* entry = track ? track->GetSampleEntry(1) : nullptr;
    const uint32_t cap = entry ? PspAudioBitrateCap(entry->channelCount) : 0;
    if (cap != 0 && max_bitrate > cap) max_bitrate = cap;
  }
  status = movie_->SetTrackBitrate(track_id, seconds, bytes_received, max_bitrate);
  if (status < 0) return status;

  TrackWriteState& track = tracks_[track_id];
  if (buffer.GetHandler() != FourCC("vide") || buffer.GetStreamConstant() == 0) return 0;
  if (NormaliseCompositionRuns(track.composition_runs)) return 0;
  ++*reordered_tracks;
  return movie_->AddSampleRuns(track_id, track.composition_runs);
}

uint64_t CMP4MuxerEngine::LargestDecodeClock() const {
  uint64_t largest = 0;
  for (const auto& entry : tracks_) {
    if (entry.second.decode_clock > largest) largest = entry.second.decode_clock;
  }
  return largest;
}

int32_t CMP4MuxerEngine::SettleMovieTimescale() {
  mp4box::CMP4MovieHeaderAtom* header = movie_->GetMovieHeader();
  if (!header) return kEngineNoMemory;
  const double seconds = static_cast<double>(LargestDecodeClock()) / 10000000.0;
  uint32_t preferred = kDefaultMovieTimescale;
  if (box_settings_.bIsSonyPcm) {
    // Sony PCM movies count in the video's timescale, else in the audio's.
    const mp4box::CMP4TrackAtom* track = movie_->FindTrackByHandler(FourCC("vide"));
    if (!track) track = movie_->FindTrackByHandler(FourCC("soun"));
    if (track && track->GetSampleRateOrTimescale() > 1) preferred = track->GetSampleRateOrTimescale();
  }
  const MovieTimescale chosen = ChooseMovieTimescale(preferred, header->GetVersion() == 1, seconds);
  header->SetTimescale(chosen.timescale);
  if (chosen.version1) header->SetVersion(1);
  return movie_->SetDuration(MovieDuration(seconds, chosen.timescale));
}

int32_t CMP4MuxerEngine::PlaceMovieAfterMedia() {
  const uint64_t payload = owner_.OutputPosition() - media_start_;
  if (!large_media_header_ && !FitsSmallBox(payload)) {
    owner_.Callbacks().err_printf("Media data too large for the 32-bit box size of this format\n");
    return kMediaTooLarge;
  }
  int32_t status = movie_->CheckLargeOffsets(largest_chunk_offset_);
  if (status < 0) return status;
  media_data_->SetDataSize(payload, large_media_header_);
  status = WriteBox(*media_data_, BoxPlacement::kOverwrite, true);
  if (status >= 0) status = WriteBox(*movie_, BoxPlacement::kAppend, false);
  return status;
}

int32_t CMP4MuxerEngine::PlaceMovieBeforeMedia() {
  // The media data must be in the reorder file before the movie box announces it.
  if (reorder_file_ && reorder_file_->Flush() < 0) return kReorderFileFailure;
  const uint64_t payload = reordered_bytes_;
  // The payload follows the movie box here, so a 32-bit header is only a preference.
  const bool large_header = large_media_header_ || !FitsSmallBox(payload);
  int32_t status = MoveChunksBehindMovie(*movie_, largest_chunk_offset_, large_header ? 16 : 8);
  if (status < 0) return status;
  status = WriteBox(*movie_, BoxPlacement::kAppend, false);
  if (status < 0) return status;
  media_data_->SetDataSize(payload, large_header);
  status = WriteBox(*media_data_, BoxPlacement::kAppend, true);
  if (status < 0 || payload == 0) return status;
  std::unique_ptr<OutputRecord> record(new (std::nothrow) OutputRecord);
  if (!record) return kEngineNoMemory;
  record->size = payload;
  record->from_reorder_file = true;
  owner_.PushOutputSample(record.release());
  return 0;
}

int32_t CMP4MuxerEngine::ReadReordered(uint8_t* dst, uint32_t max, uint32_t* got) {
  LockGuard guard(lock_);
  if (!reorder_file_) return kReorderFileFailure;
  return reorder_file_->Read(dst, max, got);
}

int32_t CMP4MuxerEngine::CopyReordered(IFileRangeSink& sink, uint64_t size, FileRangeCopy* outcome) {
  LockGuard guard(lock_);
  if (!reorder_file_) return kReorderFileFailure;
  return reorder_file_->CopyTo(sink, size, outcome);
}

int32_t CMP4MuxerEngine::Reset() {
  LockGuard guard(lock_);
  finished_ = false;
  announced_ = 0;
  // As a fresh engine would, for settings the host may have changed since.
  if (!IsSupportedOutput(owner_.Settings())) return kEngineUnsupported;
  return WithoutExceptions([this]() -> int32_t { return ResetForNextFile(); });
}

}  // namespace mp4mux
