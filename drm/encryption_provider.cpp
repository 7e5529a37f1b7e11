/*
 * Decides per track whether and by what it is encrypted, and passes key requests on to the host.
 * GetTrackApplier first looks in the map, then asks the host through RequestTrackKey and keeps
 * either the host's wrapped applier or one of the library's. Library appliers get this provider as
 * their unit callback, so RequestUnitKey runs in each phase of their samples and the provider has
 * to outlive them.
 */
#include "drm/encryption_provider.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "drm/cenc_applier.h"
#include "drm/crypto_library.h"
#include "drm/host_applier.h"
#include "drm/status.h"
#include "drm/zero_bytes.h"

namespace {

// A record the library can encrypt with and the output can signal.
bool IsUsableRecord(const drm_key_record& record) {
  // An all-zero kid is refused here; in later records the library's applier reads one as no
  // change.
  return (record.ivSize == 8 || record.ivSize == 16) && !AllZero(record.kid, sizeof record.kid);
}

}  // namespace

CDrmCENCEncryptionProvider::CDrmCENCEncryptionProvider(const drm_encryption_config& config, void* handle)
    : trackKeyCallback(config.track_key),
      unitKeyCallback(config.unit_key),
      handleAddress(handle),
      scheme(config.scheme) {
  std::memcpy(systemInfo.system_id, config.system_info->system_id, sizeof systemInfo.system_id);
  if (config.system_info->data && config.system_info->size != 0) {
    uint8_t* copy = new (std::nothrow) uint8_t[config.system_info->size];
    if (copy) std::memcpy(copy, config.system_info->data, config.system_info->size);
    systemInfo.data = copy;
    // Set even when the copy failed: null data with a non-zero size is how Ready detects the
    // failure.
    systemInfo.size = config.system_info->size;
  }
  std::memcpy(purchaseLocation, config.purchase_location, sizeof purchaseLocation);
  std::memcpy(baseLocation, config.base_location, sizeof baseLocation);
}

CDrmCENCEncryptionProvider::~CDrmCENCEncryptionProvider() {
  // Deleting a wrapped host applier also calls the host's release entry, so this runs host code.
  for (auto& entry : appliers) delete entry.second;
  appliers.clear();
  delete[] systemInfo.data;
}

int32_t CDrmCENCEncryptionProvider::GetConfig(drm_encryption_config* out) {
  if (!out) return kDrmMissingArgument;
  out->scheme = scheme;
  std::memcpy(out->base_location, baseLocation, sizeof baseLocation);
  std::memcpy(out->purchase_location, purchaseLocation, sizeof purchaseLocation);
  // Lends the provider's copy, so the pointer is valid only as long as the provider.
  out->system_info = &systemInfo;
  return 0;
}

IDrmEncryptionApplier* CDrmCENCEncryptionProvider::GetTrackApplier(const drm_track_info* track, int32_t* status) {
  *status = 0;
  if (!track) {
    *status = kDrmMissingArgument;
    return nullptr;
  }
  const auto known = appliers.find(track->track_id);
  if (known != appliers.end()) return known->second;

  // Starts zeroed, so a host that returns 0 without filling it in leaves isEncrypted at 0 and the
  // track clear.
  drm_key_record record{};
  drm_key_record* recordAddress = &record;
  IDrmEncryptionApplier* hostApplier = nullptr;
  const int32_t result = RequestTrackKey(track, &recordAddress, &hostApplier);
  // A host applier goes back to the host (its release entry) unless it becomes the track's.
  std::unique_ptr<IDrmEncryptionApplier> handedOver(hostApplier);
  IDrmEncryptionApplier* applier = nullptr;
  if (result != 0 || (record.isEncrypted != 0 && !IsUsableRecord(record))) {
    *status = kDrmRefused;
  } else if (record.isEncrypted != 0) {
    applier = handedOver ? handedOver.release() : CreateApplier(*track, record);
    if (!applier) *status = kDrmRefused;
  }
  OPENSSL_cleanse(&record, sizeof record);
  if (!applier) return nullptr;
  try {
    appliers[track->track_id] = applier;
  } catch (const std::bad_alloc&) {
    // The map did not take the applier, so nothing else would free it.
    delete applier;
    *status = kDrmRefused;
    return nullptr;
  }
  return applier;
}

IDrmEncryptionApplier* CDrmCENCEncryptionProvider::CreateApplier(const drm_track_info& track,
                                                                 const drm_key_record& record) {
  // May be null; the create functions check for that and own the library from here on, also when
  // they fail.
  ICryptoLibraryWrapper* library = CreateAesLibrary();
  if (scheme == DRM_SCHEME_ULTRAVIOLET) return CreateUltraVioletApplier(this, &track, &record, library);
  return CreateCencApplier(this, &track, &record, library);
}

int32_t CDrmCENCEncryptionProvider::RequestTrackKey(const drm_track_info* track, drm_key_record** record,
                                                    IDrmEncryptionApplier** applier) {
  if (!trackKeyCallback) return 1;
  drm_host_applier* host = nullptr;
  const int32_t result = trackKeyCallback(handleAddress, track, record, &host);
  if (!host) return result;
  IDrmEncryptionApplier* wrapped = applier ? new (std::nothrow) CDrmLLApplier(host) : nullptr;
  if (!wrapped) {
    // No wrapper exists whose destructor would do this. The host's own error, if it gave one, wins
    // over the memory error.
    host->release(host);
    return result != 0 ? result : kDrmNoMemory;
  }
  *applier = wrapped;
  return result;
}

int32_t CDrmCENCEncryptionProvider::RequestUnitKey(const drm_track_info* track, uint32_t phase, drm_key_record** next) {
  // Without a callback the applier's next record stays as prepared, so the IV simply runs on from
  // sample to sample.
  return unitKeyCallback ? unitKeyCallback(track, phase, next) : 0;
}
