// A host's own applier, driven like the library's: each call goes to the host's table, with
// the table first. The end of each sample is checked against what the output can signal.
#pragma once

#include <cstdint>

#include "drm/encryption_applier.h"
#include "mp4mux.h"

class CDrmLLApplier final : public IDrmEncryptionApplier {
 public:
  explicit CDrmLLApplier(drm_host_applier* hostApplier) : host(hostApplier) {}
  // Lets go of the host's object (its release entry).
  ~CDrmLLApplier() override { host->release(host); }
  CDrmLLApplier(const CDrmLLApplier&) = delete;
  CDrmLLApplier& operator=(const CDrmLLApplier&) = delete;

  // At the end of a sample, -28 unless the pairs cover the sample exactly and its IV size is
  // the track's.
  int32_t ProcessUnit(const uint8_t* data, uint32_t size, uint32_t phase, UnitInfo* out) override;
  int32_t ReleaseUnitInfo(UnitInfo* info) override { return host->release_unit_info(host, info); }
  int32_t GetTrackKeyInfo(drm_key_record** out) override { return host->get_track_key_info(host, out); }

 private:
  drm_host_applier* host;
};
