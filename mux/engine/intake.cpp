// Sample intake: the one door through which input bytes reach the engine. A stream is set up
// on its first data, its bytes go into its buffer, output starts once every stream is set up,
// and the writer takes what is due. Also the host-record route.
#include <new>

#include "mux/engine/engine.h"
#include "mux/engine/times.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

// Both times stay MP4MUX_NO_TIME unless the data carries a time record of a known kind. The size
// list is borrowed from that record, so it must outlive the push.
struct PushTimes {
  int64_t start = MP4MUX_NO_TIME;
  int64_t stop = MP4MUX_NO_TIME;
  uint32_t sub_sample_count = 0;
  const uint32_t* sub_sample_sizes = nullptr;
};

PushTimes TimesOf(const mp4_data_record& data) {
  PushTimes times;
  if (!data.time) return times;
  if (data.kind == MP4MUX_TIME_KIND_100NS) {
    const auto* t = static_cast<const mp4_time_record*>(data.time);
    times.start = t->start;
    times.stop = t->stop;
  } else if (data.kind == MP4MUX_TIME_KIND_SUBSAMPLES) {
    const auto* t = static_cast<const mp4_subsample_record*>(data.time);
    // These clocks are brought to the 100 ns units of the other branch, so the buffers see one
    // time base.
    times.start = TimeFrom27MHz(t->start);
    times.stop = TimeFrom27MHz(t->stop);
    times.sub_sample_count = t->count;
    times.sub_sample_sizes = t->sizes;
  }
  return times;
}

uint32_t KindOfHandler(uint32_t handler) {
  // The caller's kind codes: 1 for video, 2 for sound, 0 for the rest, such as 'subt'.
  if (handler == FourCC("vide")) return 1;
  if (handler == FourCC("soun")) return 2;
  return 0;
}

}  // namespace

int32_t CMP4MuxerEngine::AddSample(uint32_t* stream_id, const mp4_data_record* data, uint32_t* kind) {
  if (!stream_id) return kEngineMissingArgument;
  LockGuard guard(lock_);
  return WithoutExceptions([&]() -> int32_t {
    // A call without data is a request to write what is due, and adds nothing to the pending input
    // count.
    if (!data || !data->data) return Flush();
    pending_input_ += data->length;
    uint32_t skip = 0;
    if (!manager_->GetBuffer(*stream_id)) {
      const int32_t status = SetUpNewStream(stream_id, *data, kind, &skip);
      // Unsettled data reached no buffer, so its bytes are taken off the count again.
      if (status == kStreamNotSettled) pending_input_ -= data->length;
      if (status == kStreamNotSettled || status < 0) return status;
    }
    // The stream set up just above may be the last one awaited, so this test follows the setup and
    // precedes the push.
    if (!output_started_ && AllStreamsSetUp()) {
      const int32_t status = StartOutput();
      if (status < 0) return status;
    }
    const PushTimes times = TimesOf(*data);
    // The clamp keeps the unsigned subtraction below from wrapping. With a skip of 44 and 1000
    // bytes of data, 956 bytes remain.
    const uint32_t skipped = skip < data->length ? skip : data->length;
    // Call this once per push: it spends the stream's remaining payload as it answers.
    const uint32_t media = MediaBytes(*stream_id, data->length - skipped);
    int32_t status = manager_->Push(*stream_id, data->data + skipped, media, times.start, times.stop,
                                    times.sub_sample_count, times.sub_sample_sizes);
    if (status < 0) return status;
    // Until output has started, samples only collect in their buffers.
    if (output_started_) {
      manager_->ProcessBuffers();
      if (IsReadyToWrite()) status = WriteOutput(false);
      if (status >= 0) status = SendQueuedBytes();
      if (status < 0) return status;
    }
    UpdateHoldOnPush(*stream_id);
    return 0;
  });
}

uint8_t* CMP4MuxerEngine::GetWriteArea(uint32_t stream_id, uint32_t size) {
  LockGuard guard(lock_);
  return manager_ ? manager_->GetWriteArea(stream_id, size) : nullptr;
}

int32_t CMP4MuxerEngine::Flush() {
  if (!output_started_) return 0;
  const int32_t status = WriteOutput(false);
  return status < 0 ? status : 0;
}

int32_t CMP4MuxerEngine::SetUpNewStream(uint32_t* stream_id, const mp4_data_record& data, uint32_t* kind,
                                        uint32_t* skip) {
  StreamRecord record;
  auto given = stream_records_.find(*stream_id);
  if (given != stream_records_.end()) {
    // The record leaves the map here, so the unsettled path below has to put it back for the next
    // attempt.
    record = std::move(given->second);
    stream_records_.erase(given);
  }
  // A stream without a number gets one on its first data, in the order the streams show up.
  uint32_t reserved_id = 0;
  // The reservation is keyed by the address of the caller's id variable, as the stream has no
  // number yet. The caller must pass the same variable until the stream settles; a repeated
  // attempt then finds its number instead of reserving another.
  if (record.info().track_id == 0) {
    auto reserved = reserved_ids_.find(stream_id);
    if (reserved == reserved_ids_.end()) reserved = reserved_ids_.emplace(stream_id, track_ids_.Reserve()).first;
    reserved_id = reserved->second;
  }
  // Subtitles are described by the stream's options: their samples are not looked into.
  PcmFraming framing;
  int32_t status = record.info().handler == FourCC("subt") ? SetupKnownStream(record, reserved_id)
                                                             : SetupByDetection(record, data, reserved_id, &framing);
  if (status == kStreamNotSettled) {
    // Records are not kept under id 0, where the next unnumbered stream would pick them up.
    if (*stream_id != 0) stream_records_.emplace(*stream_id, std::move(record));
    return status;
  }
  // Settled or failed, the reservation ends here, so a later stream using the same variable gets a
  // number of its own.
  reserved_ids_.erase(stream_id);
  if (kind) *kind = KindOfHandler(record.info().handler);
  if (status < 0) return status;
  *skip = framing.skip;
  // Read now, because the record is moved away below.
  const uint32_t track_id = record.info().track_id;
  if (framing.payload != 0) payload_left_[track_id] = framing.payload;
  status = KeepSetUpStream(std::move(record));
  if (status < 0) return status;
  *stream_id = track_id;
  return 0;
}

// Cuts off what follows the announced payload. With 100 bytes left, two pushes of 60 yield 60 and
// then 40, and later ones yield 0. A stream without an entry passes whole.
uint32_t CMP4MuxerEngine::MediaBytes(uint32_t track_id, uint32_t length) {
  auto left = payload_left_.find(track_id);
  if (left == payload_left_.end()) return length;
  const uint32_t media = left->second < length ? static_cast<uint32_t>(left->second) : length;
  left->second -= media;
  return media;
}

int32_t CMP4MuxerEngine::KeepSetUpStream(StreamRecord record) {
  const uint32_t track_id = record.info().track_id;
  ResetStreamState(track_id);
  // The reference is to the stored record, so the track is built from that and not from the
  // emptied parameter.
  StreamRecord& kept = set_up_records_[track_id] = std::move(record);
  return output_started_ ? BuildTrack(kept) : 0;
}

void CMP4MuxerEngine::ResetStreamState(uint32_t track_id) {
  tracks_[track_id] = TrackWriteState();
  // This entry is what lets EndOfStream accept the stream; without it the answer is
  // kStreamNotSupported.
  stream_ended_[track_id] = false;
}

// Both ways to readiness need a buffer for every announced stream. Either the streams can
// interleave, or at least one has ended and no buffer is still waiting for input.
bool CMP4MuxerEngine::IsReadyToWrite() const {
  if (manager_->GetBufferCount() == announced_ && AllStreamsCanInterleave()) return true;
  if (ended_count_ == 0 || manager_->GetBufferCount() != announced_) return false;
  for (uint32_t i = 0; i < manager_->GetBufferCount(); ++i) {
    CMP4Buffer* buffer = manager_->GetBufferAt(i);
    if (!buffer->IsEnded() && !StreamEnded(buffer->GetTrackId())) return false;
  }
  return true;
}

bool CMP4MuxerEngine::AllStreamsCanInterleave() const {
  const uint32_t count = manager_->GetBufferCount();
  uint32_t drained = 0;
  for (uint32_t i = 0; i < count; ++i) {
    CMP4Buffer* buffer = manager_->GetBufferAt(i);
    if (buffer->IsEnded() && buffer->IsEmpty()) ++drained;
  }
  // An ended, empty buffer no longer holds the others back: of three buffers, two ready and one
  // drained give 2 + 1 == 3. With nothing ready there is nothing to write, even if all are
  // drained.
  return manager_->ReadyCount() != 0 && manager_->ReadyCount() + drained == count;
}

bool CMP4MuxerEngine::StreamEnded(uint32_t track_id) const {
  auto ended = stream_ended_.find(track_id);
  return ended != stream_ended_.end() && ended->second;
}

void CMP4MuxerEngine::InputConsumed(uint64_t bytes) {
  LockGuard guard(lock_);
  // Clamped at zero, since an unsigned count would wrap when more is reported consumed than is
  // pending.
  pending_input_ = bytes < pending_input_ ? pending_input_ - bytes : 0;
  if (pending_input_ < kBufferingThreshold) owner_.SetState(kMuxInputWanted);
}

// Settings are only stored here, under the number assigned and reported back; SetUpNewStream
// collects them when the stream's first data arrives.
int32_t CMP4MuxerEngine::SetStreamSettings(mp4_stream_info* record) {
  if (!record) return kEngineMissingArgument;
  LockGuard guard(lock_);
  return WithoutExceptions([&]() -> int32_t {
    StreamRecord kept;
    int32_t status = kept.Assign(*record);
    if (status < 0) return status;
    status = track_ids_.Assign(kept.info().handler, &kept.info().track_id);
    if (status < 0) return status;
    record->track_id = kept.info().track_id;
    stream_records_[kept.info().track_id] = std::move(kept);
    return 0;
  });
}

// Sets up a stream from the host's record alone, without waiting for data. The caller's id is
// written only once everything has succeeded.
int32_t CMP4MuxerEngine::AddStreamInfo(const mp4_stream_info& given, uint32_t* stream_id) {
  if (!stream_id) return kEngineMissingArgument;
  LockGuard guard(lock_);
  return WithoutExceptions([&]() -> int32_t {
    host_stream_info_ = true;
    StreamRecord record;
    int32_t status = record.Assign(given);
    if (status >= 0) status = SetupFromRecord(record);
    if (status < 0) return status;
    const uint32_t track_id = record.info().track_id;
    status = KeepSetUpStream(std::move(record));
    if (status < 0) return status;
    *stream_id = track_id;
    return 0;
  });
}

int32_t CMP4MuxerEngine::RemoveStream(uint32_t stream_id) {
  LockGuard guard(lock_);
  const int32_t status = manager_->RemoveStream(stream_id);
  // The per-stream state goes whatever the manager answered, so a later EndOfStream for this
  // number is refused.
  tracks_.erase(stream_id);
  stream_ended_.erase(stream_id);
  payload_left_.erase(stream_id);
  return status;
}

int32_t CMP4MuxerEngine::DumpSamples(FILE* file) {
  LockGuard guard(lock_);
  samples_->Dump(file);
  return 0;
}

}  // namespace mp4mux
