// The encryption provider: the host's configuration and key callbacks, and one applier per
// track, created the first time the track asks and kept until the provider is freed.
#pragma once

#include <cstdint>
#include <map>

#include "drm/encryption_applier.h"
#include "mp4mux.h"

class IDrmTrackCallback {
 public:
  virtual ~IDrmTrackCallback() = default;
  // The host's track-key callback; *applier receives a wrapped host applier, if it gave one.
  virtual int32_t RequestTrackKey(const drm_track_info* track, drm_key_record** record,
                                  IDrmEncryptionApplier** applier) = 0;
};

class IDrmStreamUnitCallback {
 public:
  virtual ~IDrmStreamUnitCallback() = default;
  // The host's unit-key callback; 0 when it gave none.
  virtual int32_t RequestUnitKey(const drm_track_info* track, uint32_t phase, drm_key_record** next) = 0;
};

class IDrmEncryptionProvider {
 public:
  virtual ~IDrmEncryptionProvider() = default;
  // Writes the scheme, both locations and the system info (the provider's own copy) into
  // out; its callback fields stay as they were. Returns 0.
  virtual int32_t GetConfig(drm_encryption_config* out) = 0;
  // The track's applier. Null with *status 0 when the host leaves the track clear (it is
  // asked again next time); null with a negative *status when the track cannot be
  // encrypted: the callback failed, the record is unusable or memory ran out.
  virtual IDrmEncryptionApplier* GetTrackApplier(const drm_track_info* track, int32_t* status) = 0;
};

class CDrmCENCEncryptionProvider final : public IDrmEncryptionProvider,
                                         public IDrmTrackCallback,
                                         public IDrmStreamUnitCallback {
 public:
  // Copies the configuration; `handle` is the context the track-key callback gets.
  CDrmCENCEncryptionProvider(const drm_encryption_config& config, void* handle);
  ~CDrmCENCEncryptionProvider() override;
  CDrmCENCEncryptionProvider(const CDrmCENCEncryptionProvider&) = delete;
  CDrmCENCEncryptionProvider& operator=(const CDrmCENCEncryptionProvider&) = delete;

  // False when the system data could not be copied.
  bool Ready() const { return systemInfo.data != nullptr || systemInfo.size == 0; }

  int32_t GetConfig(drm_encryption_config* out) override;
  IDrmEncryptionApplier* GetTrackApplier(const drm_track_info* track, int32_t* status) override;
  int32_t RequestTrackKey(const drm_track_info* track, drm_key_record** record, IDrmEncryptionApplier** applier) override;
  int32_t RequestUnitKey(const drm_track_info* track, uint32_t phase, drm_key_record** next) override;

 private:
  IDrmEncryptionApplier* CreateApplier(const drm_track_info& track, const drm_key_record& record);

  drm_track_key_fn trackKeyCallback = nullptr;
  drm_unit_key_fn unitKeyCallback = nullptr;
  std::map<uint32_t, IDrmEncryptionApplier*> appliers;  // by track ID, owned
  void* handleAddress;
  drm_system_info systemInfo{};  // data: the provider's copy
  uint32_t scheme;
  char purchaseLocation[256];
  char baseLocation[256];
};
