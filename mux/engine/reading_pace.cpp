// The reading pace: hold flags that tell the exported layer which inputs to leave unread in
// its next pass. File and byte-stream inputs are read as fast as they go, so a stream that
// runs ahead of the others in time is held until they catch up; its samples would otherwise
// wait in memory for theirs, up to the whole stream. Pushed inputs paced by the host are held
// by the bytes their buffers keep unwritten.
#include <algorithm>
#include <cstdint>

#include "mux/engine/engine.h"

namespace mp4mux {

void CMP4MuxerEngine::UpdateHoldOnPush(uint32_t track_id) {
  if (!pushed_) {
    HoldStreamsAhead();
    return;
  }
  if (!host_paces_) return;
  if (CMP4Buffer* buffer = manager_->GetBuffer(track_id)) {
    owner_.SetHoldFlag(track_id, buffer->GetHeldBytes() > kBufferingThreshold);
    return;
  }
  if (manager_->ReadyCount() != 1 || announced_ < 2) return;
  for (uint32_t i = 0; i < manager_->GetBufferCount(); ++i) {
    CMP4Buffer* buffer = manager_->GetBufferAt(i);
    uint32_t count = 0, bytes = 0;
    buffer->GetQueuedInfo(&count, &bytes);
    if (bytes > kBufferingThreshold / 3) owner_.SetHoldFlag(buffer->GetTrackId(), true);
  }
}

// A stream's time is the duration of the samples its parser has cut. The slowest stream that
// has not ended is never held, so some input is always read; a stream that ends holds no one
// back any more.
void CMP4MuxerEngine::HoldStreamsAhead() {
  const uint32_t count = manager_->GetBufferCount();
  int64_t slowest = INT64_MAX;
  for (uint32_t i = 0; i < count; ++i) {
    const CMP4Buffer* buffer = manager_->GetBufferAt(i);
    if (!buffer->IsEnded() && buffer->GetTotalDuration() < slowest) slowest = buffer->GetTotalDuration();
  }
  const uint64_t window = static_cast<uint64_t>(std::max<int64_t>(manager_->InterleavingWindow(), 0));
  for (uint32_t i = 0; i < count; ++i) {
    const CMP4Buffer* buffer = manager_->GetBufferAt(i);
    const int64_t time = buffer->GetTotalDuration();
    // The difference of two 64-bit times always fits in 64 unsigned bits.
    const bool ahead = !buffer->IsEnded() && time > slowest &&
                       static_cast<uint64_t>(time) - static_cast<uint64_t>(slowest) > window;
    owner_.SetHoldFlag(buffer->GetTrackId(), ahead);
  }
}

void CMP4MuxerEngine::UpdateHold(CMP4Buffer& buffer) {
  // File inputs' flags follow the streams' times alone (HoldStreamsAhead).
  if (!pushed_ || !host_paces_ || !owner_.HoldFlag(buffer.GetTrackId())) return;
  uint32_t count = 0, bytes = 0;
  buffer.GetQueuedInfo(&count, &bytes);
  if (bytes <= kBufferingThreshold) owner_.SetHoldFlag(buffer.GetTrackId(), false);
}

}  // namespace mp4mux
