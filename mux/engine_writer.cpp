// The interleaved writer of plain output: ready chunks of the stream buffers are copied into
// one output record each (or into the reorder file), and every sample is recorded in the
// samples table and in its track's sample tables.
#include <cstring>
#include <new>

#include "mux/engine.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

constexpr int32_t kNoMemory = -29;
constexpr int32_t kNothingWritable = -28;
constexpr double kSeconds = 10000000.0;

bool IsPcmCodec(uint32_t codec) {
  for (uint32_t pcm : {FourCC("twos"), FourCC("sowt"), FourCC("lpcm"), FourCC("raw "), FourCC("ulaw"),
                       FourCC("alaw"), 0x6D730002u, 0x6D730011u}) {
    if (codec == pcm) return true;
  }
  return false;
}

// Bytes of one PCM frame: one sample of every channel.
uint32_t PcmFrameSize(const mp4_stream_info& record) {
  // Bits are rounded up to whole bytes per channel: two channels of 20 bits take 2 * 3 = 6 bytes.
  // A record without channels or sample size gives 1, so the result is never 0.
  const uint32_t size = record.channels * ((record.sample_size + 7) / 8);
  return size != 0 ? size : 1;
}

bool Known(int64_t t) { return t != MP4MUX_NO_TIME; }

// Composition offsets are kept in 32 bits; times far off the decode clock are held at a
// bound that still leaves room for moving all of them to 0 or above.
int32_t BoundedOffset(int64_t offset) {
  // The bound is 1073741823 units of 100 ns, about 107 seconds: a picture 200 seconds ahead of the
  // decode clock is recorded as about 107 seconds ahead.
  constexpr int64_t kBound = INT32_MAX / 2;
  return static_cast<int32_t>(offset < -kBound ? -kBound : offset > kBound ? kBound : offset);
}

// Durations enter the tables as unsigned 32-bit counts of 100 ns.
int64_t BoundedDuration(int64_t duration) { return duration < 0 ? 0 : duration > INT32_MAX ? INT32_MAX : duration; }

}  // namespace

// In the final pass one queued sample anywhere is enough. Before that, either all buffers must be
// ready or, once some stream has ended, no unfinished buffer may still expect input or hold
// samples. True does not promise that a pass will write something, which is why WriteInterleaved
// also checks wrote.
bool CMP4MuxerEngine::HasDataToWrite(bool final) const {
  if (final) {
    for (uint32_t i = 0; i < manager_->GetBufferCount(); ++i) {
      if (!manager_->GetBufferAt(i)->IsEmpty()) return true;
    }
    return false;
  }
  // Without the test for 0, a manager with no buffers would count as fully ready, since 0 == 0.
  if (manager_->GetBufferCount() != 0 && manager_->ReadyCount() == manager_->GetBufferCount()) return true;
  if (ended_count_ == 0) return false;
  for (const auto& [track_id, ended] : stream_ended_) {
    CMP4Buffer* buffer = manager_->GetBuffer(track_id);
    if (buffer && !buffer->IsEnded() && (!ended || !buffer->IsEmpty())) return false;
  }
  return true;
}

// Picks the buffer for one turn of RunPass; null means that the turn is skipped. Turn 0 belongs to
// the leading handler's stream, and later turns take what NextReady gives.
CMP4Buffer* CMP4MuxerEngine::GetNextBuffer(uint32_t index, bool final) {
  const uint32_t count = manager_->GetBufferCount();
  if (final && manager_->ReadyCount() != count) {
    // The search starts at the turn's own index but may go past it: with buffer 0 empty and buffer
    // 1 filled, turn 0 already returns buffer 1, and turn 1 returns it again if it still holds
    // samples.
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
  // Other streams may take the lead's turn only when the lead's input has ended but its buffer is
  // not yet finished.
  if (!lead || lead->IsEnded() || !stream_ended_[lead->GetTrackId()]) return nullptr;
  if (!lead->IsReady() && !lead->MayTakeEarly()) return nullptr;
  return manager_->NextReady();
}

bool CMP4MuxerEngine::GetNewChunkFlag(bool final) const {
  if (manager_->AllReadyArePcm()) return true;
  return final && manager_->GetBufferCount() == 2 && manager_->ReadyCount() == 1;
}

// With atom_ordering 1 the media goes to the reorder file first, so the offset is the place it
// will have in the output: with media_start_ 4096 and 1000 bytes already appended, the next chunk
// is at 5096. Read it before EmitChunk, which moves the position on.
uint64_t CMP4MuxerEngine::NextMediaOffset() const {
  return owner_.Settings().atom_ordering == 1 ? media_start_ + reordered_bytes_ : owner_.OutputPosition();
}

int32_t CMP4MuxerEngine::WriteInterleaved(bool final) {
  while (HasDataToWrite(final)) {
    bool wrote = false;
    const int32_t status = RunPass(final, &wrote);
    if (status < 0) return status;
    // The loop condition and the next pass both read the ready count, so it has to be brought up
    // to date after the writes.
    manager_->RefreshReadySet();
    manager_->ProcessBuffers();
    // A pass that moves nothing would repeat forever: the rest goes out as last chunks when
    // the stream is complete, and otherwise waits for more input.
    if (!wrote) return final ? WriteLastChunks() : 0;
  }
  return 0;
}

int32_t CMP4MuxerEngine::RunPass(bool final, bool* wrote) {
  const uint32_t passes = final ? manager_->GetBufferCount() : manager_->ReadyCount();
  for (uint32_t index = 0; index < passes; ++index) {
    CMP4Buffer* buffer = GetNextBuffer(index, final);
    if (!buffer) continue;
    const bool new_chunk = GetNewChunkFlag(final);
    uint32_t count = 0, bytes = 0;
    int32_t status = buffer->GetChunkInfo(&count, &bytes, 0);
    if (status < 0) return status;
    if (!final && buffer->IsEnded()) break;
    if (count == 0) continue;
    status = WriteChunk(*buffer, count, bytes, new_chunk);
    if (status < 0) return status;
    *wrote = true;
  }
  return 0;
}

// Each buffer's whole queue becomes one chunk, whatever its usual chunk size. Samples still queued
// afterwards are reported as an error instead of being dropped silently.
int32_t CMP4MuxerEngine::WriteLastChunks() {
  for (uint32_t i = 0; i < manager_->GetBufferCount(); ++i) {
    CMP4Buffer* buffer = manager_->GetBufferAt(i);
    uint32_t count = 0, bytes = 0;
    buffer->GetQueuedInfo(&count, &bytes);
    if (count == 0) continue;
    const int32_t status = WriteChunk(*buffer, count, bytes, true);
    if (status < 0) return status;
  }
  manager_->RefreshReadySet();
  return HasDataToWrite(true) ? kNothingWritable : 0;
}

// Both allocations come before the first TakeSample, so running out of memory there leaves the
// queue untouched. The bytes argument must cover all count samples, because the record cannot
// grow.
int32_t CMP4MuxerEngine::WriteChunk(CMP4Buffer& buffer, uint32_t count, uint32_t bytes, bool new_chunk) {
  std::unique_ptr<OutputRecord> record(new (std::nothrow) OutputRecord);
  if (!record) return kNoMemory;
  if (bytes != 0) {
    record->data.reset(new (std::nothrow) uint8_t[bytes]);
    if (!record->data) return kNoMemory;
  }
  TrackWriteState& track = tracks_[buffer.GetTrackId()];
  // Fixed for the whole chunk: the record is emitted only at the end, so a sample's offset is this
  // plus the bytes already in the record. After samples of 300 and 200 bytes, the third lies at
  // chunk_offset + 500.
  const uint64_t chunk_offset = NextMediaOffset();
  bool first = true;
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    int64_t start = 0, stop = 0;
    uint8_t sync = 0;
    uint32_t picture_type = 0;
    buffer.TakeSample(&data, &size, &start, &stop, &sync, &picture_type);
    // A record carries exactly the bytes it was sized for.
    if ((size != 0 && !data) || size > bytes - record->size) return kNoMemory;
    // Empty samples get no table entry and leave first set, so the new-chunk flag passes to the
    // first sample that has bytes.
    if (size != 0) {
      const int32_t status = PlaceSample(buffer, track, chunk_offset + record->size, start, stop, sync != 0,
                                         picture_type, size, first && new_chunk);
      if (status < 0) return status;
      std::memcpy(record->data.get() + record->size, data, size);
      record->size += size;
      first = false;
    }
    buffer.ReleaseSample(true);
  }
  buffer.FinishChunk();
  UpdateHold(buffer);
  // A chunk of empty samples only has been taken off the queue, but puts out no record and does
  // not count towards the largest offset.
  if (record->size == 0) return 0;
  if (chunk_offset > largest_chunk_offset_) largest_chunk_offset_ = chunk_offset;
  return EmitChunk(std::move(record));
}

// Records one sample in three places: the track's running state, the samples table and the movie's
// sample tables. Samples must come in decode order, as each one moves the decode clock on for the
// next.
int32_t CMP4MuxerEngine::PlaceSample(CMP4Buffer& buffer, TrackWriteState& track, uint64_t offset, int64_t start,
                                     int64_t stop, bool sync, uint32_t picture_type, uint32_t size, bool new_chunk) {
  const uint32_t handler = buffer.GetHandler();
  const bool video = handler == FourCC("vide");
  // Samples without times last a frame (else as long as the one before) and start at the
  // track's decode clock.
  int64_t duration = Known(start) && Known(stop) ? stop - start : buffer.GetFrameDuration();
  // Applies only when a time is missing: with no frame duration and a last duration of 400000, the
  // sample gets 400000. If both times are known and stop lies before start, the duration becomes 0
  // instead.
  if (duration <= 0 && !(Known(start) && Known(stop))) duration = track.last_duration;
  duration = BoundedDuration(duration);
  if (!Known(start)) start = static_cast<int64_t>(track.decode_clock);
  track.last_duration = duration;
  buffer.UpdateMaxBitrate(size, duration);

  if (video) {
    int64_t difference = 0;
    // Must precede the clock's advance below: a start of 1200000 at clock 800000 gives an offset
    // of 400000. The subtraction can overflow only when the signs differ, so the sign of start
    // tells which end to hold it at.
    if (__builtin_sub_overflow(start, static_cast<int64_t>(track.decode_clock), &difference)) {
      difference = start < 0 ? INT64_MIN : INT64_MAX;
    }
    const int32_t composition = BoundedOffset(difference);
    if (composition > largest_composition_offset_) largest_composition_offset_ = composition;
    if (composition < smallest_composition_offset_) smallest_composition_offset_ = composition;
    track.composition_runs.push_back({static_cast<uint32_t>(duration), composition, 0});
  }
  track.decode_clock += static_cast<uint64_t>(duration);
  // Pictures carry the offset of the latest sync sample. Zero stands for none yet, so a track that
  // opens without a sync sample uses its first sample's offset.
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
  // The count is read after samples_ has taken the sample, so it already includes this one; keep
  // the two calls in this order.
  status = movie_->AddSample(placed.trackId, samples_->GetSampleCount(placed.trackId), offset, sync_offset, size,
                             placed.duration, new_chunk, picture_type, pcm_frame);
  if (status < 0) return status;
  // The first audio track to have a sample placed keeps this role; 0 means none so far.
  if (handler == FourCC("soun") && reference_audio_track_ == 0) reference_audio_track_ = placed.trackId;
  return 0;
}

// Takes over the record. Plain output passes it on to owner_, while the reorder path appends its
// bytes and frees it on return.
int32_t CMP4MuxerEngine::EmitChunk(std::unique_ptr<OutputRecord> record) {
  if (owner_.Settings().atom_ordering != 1) {
    owner_.PushOutputSample(record.release());
    return 0;
  }
  if (!reorder_file_) return kReorderFileFailure;
  const int32_t status = reorder_file_->Append(record->data.get(), record->size);
  if (status < 0) return status;
  // Counted only after a successful append, so that NextMediaOffset stays in step with what the
  // reorder file holds.
  reordered_bytes_ += record->size;
  InputConsumed(record->size);
  return 0;
}

}  // namespace mp4mux
