#include "spl/amr/amr_frames.h"

#include <algorithm>
#include <cstring>

namespace SPL_AMR {
namespace {

constexpr char kNarrowBandMagic[] = "#!AMR\n";
constexpr char kWideBandMagic[] = "#!AMR-WB\n";
constexpr uint32_t kNarrowBandMagicLength = sizeof kNarrowBandMagic - 1;
constexpr uint32_t kWideBandMagicLength = sizeof kWideBandMagic - 1;

// RFC 4867 section 5.3 (bytes of the speech bits plus the header byte); 0 marks the
// reserved types.
constexpr uint8_t kNarrowBandSizes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};
constexpr uint8_t kWideBandSizes[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 0, 0, 0, 0, 1, 1};
constexpr uint32_t kNarrowBandSidType = 8;
constexpr uint32_t kWideBandSidType = 9;

bool StartsWithPrefixOf(const uint8_t* data, uint32_t size, const char* magic, uint32_t length) {
  return std::memcmp(data, magic, std::min(size, length)) == 0;
}

}  // namespace

Magic MatchMagic(const uint8_t* data, uint32_t size) {
  // "#!AMR\n" and "#!AMR-WB\n" part at their sixth byte.
  if (size >= kNarrowBandMagicLength && std::memcmp(data, kNarrowBandMagic, kNarrowBandMagicLength) == 0) {
    return Magic{MagicMatch::kNarrowBand, kNarrowBandMagicLength};
  }
  if (size >= kWideBandMagicLength && std::memcmp(data, kWideBandMagic, kWideBandMagicLength) == 0) {
    return Magic{MagicMatch::kWideBand, kWideBandMagicLength};
  }
  const bool prefix = (size < kNarrowBandMagicLength && StartsWithPrefixOf(data, size, kNarrowBandMagic, kNarrowBandMagicLength)) ||
                      (size < kWideBandMagicLength && StartsWithPrefixOf(data, size, kWideBandMagic, kWideBandMagicLength));
  return Magic{prefix ? MagicMatch::kPrefix : MagicMatch::kNone, 0};
}

uint32_t FrameSize(uint32_t type, bool wideBand) { return (wideBand ? kWideBandSizes : kNarrowBandSizes)[type & 15]; }

bool IsFirstFrameType(uint32_t type, bool wideBand) {
  return type <= (wideBand ? kWideBandSidType : kNarrowBandSidType);
}

bool ProbeAmr(AmrProbeResult& result, const uint8_t* data, uint32_t size, bool strict) {
  const Magic magic = MatchMagic(data, size);
  if (magic.match != MagicMatch::kNarrowBand && magic.match != MagicMatch::kWideBand) return false;
  if (size <= magic.length) return false;
  const bool wideBand = magic.match == MagicMatch::kWideBand;
  const uint32_t type = FrameType(data[magic.length]);
  if (!IsFirstFrameType(type, wideBand)) return false;
  const uint32_t frameSize = FrameSize(type, wideBand);
  const uint32_t frames = strict ? 5 : 1;
  if (size / frameSize < frames) return false;
  result.sampleRate = wideBand ? kWideBandRate : kNarrowBandRate;
  result.data = data;
  result.frameType = static_cast<uint8_t>(type);
  result.frameSize = static_cast<uint8_t>(frameSize);
  result.probedLength = frameSize * frames;
  result.wideBand = wideBand;
  return true;
}

void WriteDefaultConfiguration(bool wideBand, uint8_t (&out)[kConfigurationBytes]) {
  const uint8_t modeSetHigh = wideBand ? 0x83 : 0x81;
  const uint8_t payload[kConfigurationBytes] = {'Q', 'U', 'O', 'R', 0, modeSetHigh, 0xFF, 0, 1};
  std::memcpy(out, payload, sizeof payload);
}

}  // namespace SPL_AMR
