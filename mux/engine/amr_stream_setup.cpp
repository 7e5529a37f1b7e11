/*
 * Recognises AMR by its opening bytes, or fills the gaps in a host's record. Both paths take their
 * default payload from SetDefaultConfiguration, with the band as the only choice. MayBecomeAmr
 * serves data that is still arriving: it tells whether more bytes could yet lead to a detection.
 */
#include "mux/engine/amr_stream_setup.h"

#include "boxes/core/box_status.h"
#include "spl/amr/amr_frames.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

// One frame is 160 samples at 8000 Hz or 320 at 16000 Hz, so both bands share this period.
constexpr double kFramePeriod = 0.02;  // seconds

int32_t SetDefaultConfiguration(StreamRecord& record, bool wideBand) {
  uint8_t configuration[SPL_AMR::kConfigurationBytes];
  SPL_AMR::WriteDefaultConfiguration(wideBand, configuration);
  return record.SetConfiguration(configuration, sizeof configuration);
}

}  // namespace

int32_t SetupAmrRecordByDetection(const uint8_t* data, uint32_t size, bool strict, StreamRecord& record) {
  SPL_AMR::AmrProbeResult probe;
  if (!SPL_AMR::ProbeAmr(probe, data, size, strict)) return 0;
  mp4_stream_info& info = record.info();
  info.handler = FourCC("soun");
  info.codec = FourCC("amr ");
  info.variant = probe.wideBand ? FourCC("sawb") : FourCC("samr");
  info.rate = probe.sampleRate;
  info.channels = 1;
  info.frame_period = kFramePeriod;
  const int32_t status = SetDefaultConfiguration(record, probe.wideBand);
  return status < 0 ? status : 1;
}

bool MayBecomeAmr(const uint8_t* data, uint32_t size) {
  const SPL_AMR::Magic magic = SPL_AMR::MatchMagic(data, size);
  if (magic.match == SPL_AMR::MagicMatch::kPrefix) return true;
  if (magic.match == SPL_AMR::MagicMatch::kNone) return false;
  // The magic is complete here. When the data ends right after it there is no frame byte to read,
  // and the answer stays open; otherwise the type in the next byte decides, by the rules of the
  // band.
  return size == magic.length ||
         SPL_AMR::IsFirstFrameType(SPL_AMR::FrameType(data[magic.length]), magic.match == SPL_AMR::MagicMatch::kWideBand);
}

int32_t CompleteHostAmrRecord(StreamRecord& record) {
  mp4_stream_info& info = record.info();
  // Any other variant, an unset one included, is treated as narrow band.
  const bool wideBand = info.variant == FourCC("sawb");
  if (info.frame_period <= 0) info.frame_period = kFramePeriod;
  if (info.channels == 0) info.channels = 1;
  if (info.rate <= 0) info.rate = wideBand ? SPL_AMR::kWideBandRate : SPL_AMR::kNarrowBandRate;
  // Only the size is compared; the content of the host's payload is kept unread.
  if (info.configuration != nullptr && info.configuration_size == SPL_AMR::kConfigurationBytes) return 0;
  return SetDefaultConfiguration(record, wideBand);
}

}  // namespace mp4mux
