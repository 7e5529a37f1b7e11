/*
 * Routes what one buffer announces to all others in a map keyed by track ID, and creates the
 * buffers that the map points to. Each buffer keeps a pointer to the manager and calls Unregister
 * from its destructor, so the manager must outlive its buffers.
 */
#include "mux/buffers/time_control.h"

#include <new>

#include "boxes/core/box_status.h"
#include "mux/buffers/time_control_audio.h"
#include "mux/buffers/time_control_video.h"

namespace time_control {

void CTimeControlManager::AnnounceTime(const uint32_t* streamId, const int64_t* time) {
  for (auto& entry : buffers) {
    if (entry.first != *streamId) entry.second->SetReferenceTime(time);
  }
}

void CTimeControlManager::AnnounceShift(const uint32_t* streamId, const int64_t* delta, const int64_t* time) {
  for (auto& entry : buffers) {
    if (entry.first != *streamId) entry.second->AddCorrection(*delta, *time);
  }
}

CMP4Buffer* CTimeControlManager::CreateTimeControlBuffer(const mp4_stream_info& record, CMP4BuffersManager* manager) {
  if (!manager) return nullptr;
  CTimeControlBuffer* buffer = nullptr;
  if (record.handler == mp4box::FourCC("soun")) {
    buffer = new (std::nothrow) CAudioTimeControlBuffer(record, manager, this);
  } else if (record.handler == mp4box::FourCC("vide")) {
    buffer = new (std::nothrow) CVideoTimeControlBuffer(record, manager, this);
  }
  if (!buffer) return nullptr;
  try {
    // A second record with the same track ID takes over the entry; the earlier buffer lives on
    // with its owner but hears no more announcements.
    buffers[record.track_id] = buffer;
  } catch (...) {
    delete buffer;
    return nullptr;
  }
  return buffer;
}

void CTimeControlManager::Unregister(uint32_t streamId, const CTimeControlBuffer* buffer) {
  const auto it = buffers.find(streamId);
  // The pointer is compared too, so deleting a buffer whose entry was taken over leaves its
  // successor registered.
  if (it != buffers.end() && it->second == buffer) buffers.erase(it);
}

}  // namespace time_control
