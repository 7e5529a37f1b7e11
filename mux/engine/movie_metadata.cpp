// The host's DECE metadata: the required-metadata document, items stored ahead of it and the
// asset's APID, set on the movie box before the file is finished.
#include "boxes/metadata/dece_metadata.h"
#include "mux/engine/engine.h"

namespace mp4mux {

int32_t CMP4MuxerEngine::SetRequiredMetadata(const uint8_t* text, uint32_t size) {
  LockGuard guard(lock_);
  return movie_ ? mp4box::SetRequiredMetadata(*movie_, text, size) : kEngineNoMemory;
}

int32_t CMP4MuxerEngine::AddMetadataItem(const uint8_t* data, uint32_t size, uint32_t* item_id) {
  LockGuard guard(lock_);
  if (!movie_) return kEngineNoMemory;
  return WithoutExceptions([&]() -> int32_t { return mp4box::AddMetadataItem(*movie_, data, size, item_id); });
}

int32_t CMP4MuxerEngine::HasRequiredMetadata() {
  LockGuard guard(lock_);
  return movie_ ? mp4box::HasRequiredMetadata(*movie_) : 0;
}

int32_t CMP4MuxerEngine::SetAssetInformation(const uint8_t* apid, uint32_t size) {
  LockGuard guard(lock_);
  return movie_ ? mp4box::SetAssetInformation(*movie_, apid, size) : kEngineInvalid;
}

}  // namespace mp4mux
