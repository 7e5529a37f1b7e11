// Encrypted output: the provider's appliers for the tracks, the refusal of outputs that
// cannot signal encryption, and the protection system header of the movie box.
#include "mux/engine/encrypted_output.h"

#include <cstring>

#include "drm/encryption_provider.h"
#include "mux/engine/engine.h"

namespace mp4mux {

bool IsEncryptableOutput(const InternalSettings& s) {
  return s.format_type == kFormatCff && s.stream_compatibility == 9 && s.fragmented != 0;
}

int32_t CMP4MuxerEngine::GetTrackApplier(uint32_t streamType, uint32_t trackId, IDrmEncryptionApplier** applier) {
  *applier = nullptr;
  if (!provider_) return 0;
  const drm_track_info track{streamType, trackId};
  int32_t status = 0;
  *applier = provider_->GetTrackApplier(&track, &status);
  if (status >= 0) return 0;
  owner_.Callbacks().err_printf("M472:Unable to get a usable encryption key for track %u\n",
                                static_cast<unsigned>(trackId));
  return kStreamNotSupported;
}

int32_t CMP4MuxerEngine::StartEncryptedOutput() {
  if (!provider_) return 0;
  // Elsewhere the samples would be ciphertext under clear sample entries.
  if (!IsEncryptableOutput(owner_.Settings())) {
    owner_.Callbacks().err_printf(
        "M470:Encrypted output needs fragmented DECE CFF output (format type 3, stream compatibility 9)\n");
    return kStreamNotSupported;
  }
  mp4box::CProtectionSysSpecHeaderAtom* pssh = movie_->GetProtectionHeader();
  drm_encryption_config config{};
  if (!pssh || provider_->GetConfig(&config) != 0 || !config.system_info) return kEngineInvalid;
  pssh->SetSystemID(config.system_info->system_id);
  return pssh->SetData(config.system_info->data, config.system_info->size);
}

}  // namespace mp4mux
