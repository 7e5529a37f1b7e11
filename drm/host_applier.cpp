/*
 * Forwards each phase to the host's table and, after a successful end of sample, checks the
 * UnitInfo the host filled in.
 */
#include "drm/host_applier.h"

#include "drm/status.h"

int32_t CDrmLLApplier::ProcessUnit(const uint8_t* data, uint32_t size, uint32_t phase, UnitInfo* out) {
  const uint32_t hostPhase = phase == kDrmPhaseSampleBytesInPlace ? kDrmPhaseSampleBytes : phase;
  const int32_t result = host->process_unit(host, data, size, hostPhase, out);
  if (result != 0 || (phase != kDrmPhaseEndOfSample && phase != kDrmPhaseEndOfSampleAlt)) return result;
  drm_key_record* track = nullptr;
  if (host->get_track_key_info(host, &track) != 0 || !track || !out->keyRecord) return kDrmBadArgument;
  if (out->keyRecord->ivSize != track->ivSize) return kDrmBadArgument;
  // No pairs means there are no ranges to add up, so the size is not compared.
  if (out->count == 0) return 0;
  if (!out->pairs) return kDrmBadArgument;
  // Summed in 64 bits, so that a total past 32 bits cannot wrap round and match the size.
  uint64_t covered = 0;
  for (uint32_t i = 0; i < out->count; ++i) covered += uint64_t{out->pairs[i].clearBytes} + out->pairs[i].protectedBytes;
  return covered == out->size ? 0 : kDrmBadArgument;
}
