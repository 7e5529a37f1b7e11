// The exported provider functions: the handle is a cell that holds the provider.
#include <new>

#include "drm/encryption_provider.h"
#include "mp4mux.h"

extern "C" MP4MUX_API void* drmCreateEncryptionProvider(const drm_encryption_config* config) {
  if (!config || (config->scheme != DRM_SCHEME_CENC && config->scheme != DRM_SCHEME_ULTRAVIOLET)) return nullptr;
  // The provider's constructor reads through system_info without a check of its own.
  if (!config->system_info || !config->track_key) return nullptr;
  IDrmEncryptionProvider** cell = new (std::nothrow) IDrmEncryptionProvider*(nullptr);
  if (!cell) return nullptr;
  // The cell comes first because its address is the handle passed to the track-key callback, the
  // same one the caller gets.
  CDrmCENCEncryptionProvider* provider = new (std::nothrow) CDrmCENCEncryptionProvider(*config, cell);
  if (!provider || !provider->Ready()) {
    delete provider;
    delete cell;
    return nullptr;
  }
  *cell = provider;
  return cell;
}

extern "C" MP4MUX_API void drmFreeEncryptionProvider(void* handle) {
  if (!handle) return;
  IDrmEncryptionProvider** cell = static_cast<IDrmEncryptionProvider**>(handle);
  // Takes the provider's appliers with it, so pointers obtained from GetTrackApplier end here too.
  delete *cell;
  *cell = nullptr;
  delete cell;
}
