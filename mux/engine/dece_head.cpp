// DECE output: the progressive download information and base location boxes written after the
// file-type box, and the stream each pass starts with.
#include <cstring>

#include "boxes/movie/base_location_atom.h"
#include "boxes/movie/progressive_download_inf_atom.h"
#include "drm/encryption_provider.h"
#include "mux/engine/engine.h"

namespace mp4mux {
namespace {

// A rate of 819,200 bytes per second with an initial delay of 3 s.
constexpr uint32_t kDownloadRate = 819200;
constexpr uint32_t kInitialDelay = 3;

uint32_t TextLength(const char (&text)[256]) {
  const void* end = std::memchr(text, 0, sizeof text);
  return end ? static_cast<uint32_t>(static_cast<const char*>(end) - text) : sizeof text;
}

}  // namespace

int32_t CMP4MuxerEngine::WriteDeceHead() {
  mp4box::CProgressiveDownloadInfAtom download(&tree_context_);
  int32_t status = download.AddPair(kDownloadRate, kInitialDelay);
  if (status >= 0) status = WriteBox(download, BoxPlacement::kAppend, false);
  if (status < 0) return status;

  // The locations come from the provider; without one, or when it gives no configuration,
  // they stay empty.
  mp4box::CBaseLocationAtom location(&tree_context_);
  drm_encryption_config config{};
  if (provider_ && provider_->GetConfig(&config) == 0) {
    status = location.SetBaseLocation(reinterpret_cast<const uint8_t*>(config.base_location),
                                      TextLength(config.base_location));
    if (status >= 0) {
      status = location.SetPurchaseLocation(reinterpret_cast<const uint8_t*>(config.purchase_location),
                                            TextLength(config.purchase_location));
    }
    if (status < 0) return status;
  }
  status = WriteBox(location, BoxPlacement::kAppend, false);
  if (status < 0) return status;

  if (manager_->HasAudioStream()) {
    leading_handler_ = mp4box::FourCC("soun");
  } else if (manager_->GetBufferCount() > 0) {
    leading_handler_ = manager_->GetBufferAt(0)->GetHandler();
  }
  return 0;
}

}  // namespace mp4mux
