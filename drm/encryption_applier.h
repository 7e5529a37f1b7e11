// The per-track encryption applier: parsers feed it each sample in phases and take back the
// encrypted bytes with their UnitInfo.
#pragma once

#include <cstdint>

#include "drm/unit_info.h"

// Phases of ProcessUnit.
enum DrmUnitPhase : uint32_t {
  kDrmPhaseSampleBytes = 0,    // append bytes to the open sub-sample
  kDrmPhaseOpenSubSample = 1,  // start a sub-sample
  kDrmPhaseEndOfSample = 2,    // encrypt, fill the UnitInfo
  kDrmPhaseSyncSample = 3,     // the sample is a sync sample (a signal only)
  kDrmPhaseEndOfSampleAlt = 4,  // as kDrmPhaseEndOfSample
  // As kDrmPhaseSampleBytes for bytes that are writable and stay where they are until the end
  // of the sample: the applier may encrypt them there instead of copying them. Hosts (their
  // callbacks and appliers) see it as kDrmPhaseSampleBytes.
  kDrmPhaseSampleBytesInPlace = 5,
};

class IDrmEncryptionApplier {
 public:
  virtual ~IDrmEncryptionApplier() = default;
  // out is needed for the end-of-sample phases only. 0 on success.
  virtual int32_t ProcessUnit(const uint8_t* data, uint32_t size, uint32_t phase, UnitInfo* out) = 0;
  // Frees the pairs of info and zeroes its size and count.
  virtual int32_t ReleaseUnitInfo(UnitInfo* info) = 0;
  // Stores the address of the track's first key record.
  virtual int32_t GetTrackKeyInfo(drm_key_record** out) = 0;
};
