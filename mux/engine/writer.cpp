// The interleaved writer of plain output: the ready chunks of the stream buffers go out as
// output records (or into the reorder file), and every sample is recorded in the samples
// table and in its track's sample tables.
#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "mux/engine/engine.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

constexpr double kSeconds = 10000000.0;
// RunSonyPcmPass found no pictures left to write: the usual pass takes the rest.
constexpr int32_t kNoPicturesLeft = 1;

bool IsPcmCodec(uint32_t codec) {
  for (uint32_t pcm : {FourCC("twos"), FourCC("sowt"), FourCC("lpcm"), FourCC("raw "), FourCC("ulaw"),
                       FourCC("alaw"), 0x6D730002u, 0x6D730011u}) {
    if (codec == pcm) return true;
  }
  return false;
}

// Bytes of one PCM frame: one sample of every channel.
uint32_t PcmFrameSize(const mp4_stream_info& record) {
  const uint32_t size = record.channels * ((record.sample_size + 7) / 8);
  return size != 0 ? size : 1;
}

bool Known(int64_t t) { return t != MP4MUX_NO_TIME; }

// Composition offsets are kept in 32 bits; times far off the decode clock are held at a
// bound that still leaves room for moving all of them to 0 or above.
int32_t BoundedOffset(int64_t offset) {
  constexpr int64_t kBound = INT32_MAX / 2;
  return static_cast<int32_t>(offset < -kBound ? -kBound : offset > kBound ? kBound : offset);
}

// Durations enter the tables as unsigned 32-bit counts of 100 ns.
int64_t BoundedDuration(int64_t duration) { return duration < 0 ? 0 : duration > INT32_MAX ? INT32_MAX : duration; }

}  // namespace

bool CMP4MuxerEngine::HasDataToWrite(bool final) const {
  if (final) {
    for (uint32_t i = 0; i < manager_->GetBufferCount(); ++i) {
      if (!manager_->GetBufferAt(i)->IsEmpty()) return true;
    }
    return false;
  }
  if (AllStreamsCanInterleave()) return true;
  if (ended_count_ == 0) return false;
  for (const auto& [track_id, ended] : stream_ended_) {
    CMP4Buffer* buffer = manager_->GetBuffer(track_id);
    if (buffer && !buffer->IsEnded() && (!ended || !buffer->IsEmpty())) return false;
  }
  return true;
}

CMP4Buffer* CMP4MuxerEngine::GetNextBuffer(uint32_t index, bool final) {
  const uint32_t count = manager_->GetBufferCount();
  if (final && manager_->ReadyCount() != count) {
    for (uint32_t i = index; i < count; ++i) {
      CMP4Buffer* buffer = manager_->GetBufferAt(i);
      if (!buffer->IsEmpty()) return buffer;
    }
    return nullptr;
  }
  if (index > 0) return manager_->NextReady();
  if (CMP4Buffer* lead = manager_->FirstReadyByHandler(leading_handler_)) return lead;
  if (ended_count_ == 0) return nullptr;
  CMP4Buffer* lead = manager_->FindBufferByHandler(leading_handler_);
  if (!lead || lead->IsEnded() || !StreamEnded(lead->GetTrackId())) return nullptr;
  if (!lead->IsReady() && !lead->MayTakeEarly()) return nullptr;
  return manager_->NextReady();
}

bool CMP4MuxerEngine::GetNewChunkFlag(bool final) const {
  if (box_settings_.bIsSonyPcm && !manager_->HasAudioStream()) return true;
  if (manager_->AllReadyArePcm()) return true;
  return final && manager_->GetBufferCount() == 2 && manager_->ReadyCount() == 1;
}

uint64_t CMP4MuxerEngine::NextMediaOffset() const {
  return movie_first_ ? media_start_ + reordered_bytes_ : owner_.OutputPosition();
}

int32_t CMP4MuxerEngine::WriteOutput(bool final) {
  return fragmented_ ? fragmented_->Write(final) : WriteInterleaved(final);
}

uint32_t CMP4MuxerEngine::GetPassCount(bool final) const {
  return final ? manager_->GetBufferCount() : manager_->ReadyCount();
}

int32_t CMP4MuxerEngine::WriteInterleaved(bool final) {
  while (HasDataToWrite(final)) {
    bool wrote = false;
    const int32_t status = RunPass(final, &wrote);
    if (status < 0) return status;
    manager_->RefreshReadySet();
    manager_->ProcessBuffers();
    // A pass that moves nothing would repeat forever: the rest goes out as last chunks when
    // the stream is complete, and otherwise waits for more input.
    if (!wrote) return final ? WriteLastChunks() : 0;
  }
  return 0;
}

int32_t CMP4MuxerEngine::RunPass(bool final, bool* wrote) {
  if (box_settings_.bIsSonyPcm && manager_->HasVideoStream() && manager_->HasAudioStream()) {
    const int32_t status = RunSonyPcmPass(final, wrote);
    // The audio that outlasts the video goes out in the usual chunks.
    if (status != kNoPicturesLeft) return status;
  }
  const uint32_t passes = GetPassCount(final);
  for (uint32_t index = 0; index < passes; ++index) {
    CMP4Buffer* buffer = GetNextBuffer(index, final);
    if (!buffer) continue;
    const bool new_chunk = GetNewChunkFlag(final);
    uint32_t count = 0, bytes = 0;
    int32_t status = buffer->GetChunkInfo(&count, &bytes, 0);  // the bytes are counted per sample
    if (status < 0) return status;
    // An ended stream's last chunks wait for the final pass; the others go on meanwhile.
    if (!final && buffer->IsEnded()) continue;
    if (count == 0) continue;
    status = WriteChunk(*buffer, count, new_chunk);
    if (status < 0) return status;
    *wrote = true;
  }
  return 0;
}

// Sony PCM files hold each group of pictures with its audio in front of it: a sample of PCM
// is one picture's audio, so the audio chunk takes as many samples as the group has pictures.
// While they have not all arrived, nothing is written.
int32_t CMP4MuxerEngine::RunSonyPcmPass(bool final, bool* wrote) {
  CMP4Buffer* pictures_buffer = manager_->FindBufferByHandler(FourCC("vide"));
  CMP4Buffer* audio = manager_->FindBufferByHandler(FourCC("soun"));
  // Once the video is done the audio need not wait for the end of the file.
  if (!pictures_buffer || !audio || (pictures_buffer->IsEnded() && pictures_buffer->IsEmpty())) return kNoPicturesLeft;
  CMP4Buffer* video = final ? pictures_buffer : manager_->FirstReadyByHandler(FourCC("vide"));
  if (!video) return 0;
  uint32_t pictures = 0, bytes = 0;
  int32_t status = video->GetChunkInfo(&pictures, &bytes, 0);
  if (status < 0) return status;
  if (pictures == 0 && final) video->GetQueuedInfo(&pictures, &bytes);
  if (pictures == 0) return final ? kNoPicturesLeft : 0;
  uint32_t queued = 0;
  audio->GetQueuedInfo(&queued, &bytes);
  if (queued < pictures && !final && !audio->IsEnded()) return 0;
  const uint32_t samples = queued < pictures ? queued : pictures;
  if (samples > 0) {
    status = WriteChunk(*audio, samples, GetNewChunkFlag(final));
    if (status < 0) return status;
  }
  status = WriteChunk(*video, pictures, GetNewChunkFlag(final));
  if (status < 0) return status;
  *wrote = true;
  return 0;
}

int32_t CMP4MuxerEngine::WriteLastChunks() {
  for (uint32_t i = 0; i < manager_->GetBufferCount(); ++i) {
    CMP4Buffer* buffer = manager_->GetBufferAt(i);
    uint32_t count = 0, bytes = 0;
    buffer->GetQueuedInfo(&count, &bytes);
    if (count == 0) continue;
    const int32_t status = WriteChunk(*buffer, count, true);
    if (status < 0) return status;
  }
  manager_->RefreshReadySet();
  return HasDataToWrite(true) ? kEngineInvalid : 0;
}

// The samples of a chunk go out one after the other, each record taking over its sample's
// block: the bytes are never copied again, and a chunk is never held twice in memory.
int32_t CMP4MuxerEngine::WriteChunk(CMP4Buffer& buffer, uint32_t count, bool new_chunk) {
  TrackWriteState& track = tracks_[buffer.GetTrackId()];
  bool first = true;
  for (uint32_t k = 0; k < count; ++k) {
    QueuedSample sample;
    const int32_t next = buffer.PeekWritableSample(&sample);
    if (next < 0) return next;
    if (next == 0) continue;  // no bytes: dropped
    uint64_t offset = 0;
    if (sample.sent) {
      if (track.sent_offsets.empty()) return kEngineInvalid;
      offset = track.sent_offsets.front();
      track.sent_offsets.pop_front();
    } else {
      offset = NextMediaOffset();
    }
    int32_t status = PlaceSample(buffer, track, offset, sample.start, sample.stop, sample.sync, sample.pictureType,
                                 sample.size, first && new_chunk);
    if (status < 0) return status;
    if (first && offset > largest_chunk_offset_) largest_chunk_offset_ = offset;
    first = false;
    SampleBlock data = buffer.ReleaseSample(false);
    if (sample.sent) continue;
    status = EmitSample(std::move(data), sample.size);
    if (status < 0) return status;
  }
  buffer.FinishChunk();
  last_chunk_track_ = buffer.GetTrackId();
  UpdateHold(buffer);
  return 0;
}

// Where the file's next chunk is known to be a stream's, the samples queued for it need not
// wait in memory for the chunk to fill: they go out as soon as they are queued, and the sample
// tables take them, at the offsets they went to, when their chunk is written.
// - A lone track's samples follow each other in the file whatever its chunks are.
// - Of a lead stream beside one other, in the first place of the buffers: while neither has
//   ended, chunks are written in turns, the lead's first, and the final passes also start
//   with the first buffer. So once the other stream's chunk (or none) was the last written,
//   the lead's next chunk, its first samples per chunk, comes next.
CMP4Buffer* CMP4MuxerEngine::BufferSendingAhead(size_t* limit) const {
  if (!output_started_ || fragmented_ || !AllStreamsSetUp() || manager_->GetBufferCount() != announced_) {
    return nullptr;
  }
  CMP4Buffer* first = manager_->GetBufferAt(0);
  *limit = SIZE_MAX;
  if (announced_ == 1) return first;
  if (announced_ != 2 || ended_count_ != 0 || first->GetHandler() != leading_handler_ ||
      first->GetChunkMode() != kChunkBySampleCount || last_chunk_track_ == first->GetTrackId()) {
    return nullptr;
  }
  // A chunk size of 0 closes chunks of one sample.
  *limit = std::max<uint32_t>(first->GetSamplesPerChunk(), 1);
  return first;
}

int32_t CMP4MuxerEngine::SendQueuedBytes() {
  size_t limit = 0;
  CMP4Buffer* sending = BufferSendingAhead(&limit);
  if (!sending) return 0;
  CMP4Buffer& buffer = *sending;
  TrackWriteState& track = tracks_[buffer.GetTrackId()];
  uint32_t size = 0;
  while (SampleBlock block = buffer.HandOverNextData(&size, limit)) {
    track.sent_offsets.push_back(NextMediaOffset());
    const int32_t status = EmitSample(std::move(block), size);
    if (status < 0) return status;
  }
  return 0;
}

int32_t CMP4MuxerEngine::PlaceSample(CMP4Buffer& buffer, TrackWriteState& track, uint64_t offset, int64_t start,
                                     int64_t stop, bool sync, uint32_t picture_type, uint32_t size, bool new_chunk) {
  const uint32_t handler = buffer.GetHandler();
  const bool video = handler == FourCC("vide");
  // Samples without times last a frame (else as long as the one before) and start at the
  // track's decode clock.
  int64_t duration = Known(start) && Known(stop) ? stop - start : buffer.GetFrameDuration();
  if (duration <= 0 && !(Known(start) && Known(stop))) duration = track.last_duration;
  duration = BoundedDuration(duration);
  if (!Known(start)) start = static_cast<int64_t>(track.decode_clock);
  track.last_duration = duration;
  buffer.UpdateMaxBitrate(size, duration);

  if (video) {
    int64_t difference = 0;
    if (__builtin_sub_overflow(start, static_cast<int64_t>(track.decode_clock), &difference)) {
      difference = start < 0 ? INT64_MIN : INT64_MAX;
    }
    track.composition_runs.push_back({static_cast<uint32_t>(duration), BoundedOffset(difference), 0});
  }
  track.decode_clock += static_cast<uint64_t>(duration);
  if (video && (sync || track.sync_offset == 0)) track.sync_offset = offset;
  const uint64_t sync_offset = video ? track.sync_offset : offset;

  mp4box::MP4PlacedSample placed;
  placed.trackId = buffer.GetTrackId();
  placed.handler = handler;
  placed.fileOffset = offset;
  placed.keyFrameOffset = sync_offset;
  placed.size = size;
  placed.duration = duration / kSeconds;
  placed.startTime = start / kSeconds;
  placed.stopTime = placed.startTime + placed.duration;
  placed.frameType = static_cast<uint8_t>(picture_type);
  int32_t status = samples_->AddSample(&placed, false);
  if (status < 0) return status;

  const uint32_t pcm_frame = IsPcmCodec(buffer.GetCodec()) ? PcmFrameSize(buffer.GetRecord()) : mp4box::kNotPcm;
  status = movie_->AddSample(placed.trackId, samples_->GetSampleCount(placed.trackId), offset, sync_offset, size,
                             placed.duration, new_chunk, picture_type, pcm_frame);
  return status < 0 ? status : 0;
}

int32_t CMP4MuxerEngine::EmitSample(SampleBlock data, uint32_t size) {
  if (movie_first_) {
    if (!reorder_file_) return kReorderFileFailure;
    const int32_t status = reorder_file_->Append(std::move(data), size);
    if (status < 0) return status;
    reordered_bytes_ += size;
    InputConsumed(size);
    return 0;
  }
  return QueuePayload(std::move(data), size);
}

int32_t CMP4MuxerEngine::QueuePayload(SampleBlock data, uint32_t size) {
  std::unique_ptr<OutputRecord> record(new (std::nothrow) OutputRecord);
  if (!record) return kEngineNoMemory;
  record->data = std::move(data);
  record->size = size;
  owner_.PushOutputSample(record.release());
  return 0;
}

}  // namespace mp4mux
