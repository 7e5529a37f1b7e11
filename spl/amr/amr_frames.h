// AMR and AMR-WB storage format (RFC 4867 section 5): a file magic, then frames that each
// start with a one-byte header whose bits 3-6 give the frame type, and so the frame's size.
#pragma once

#include <cstdint>

namespace SPL_AMR {

constexpr uint32_t kNarrowBandRate = 8000;
constexpr uint32_t kWideBandRate = 16000;
// Speech samples of one 20-ms frame at the two rates.
constexpr uint32_t kNarrowBandFrameSamples = 160;
constexpr uint32_t kWideBandFrameSamples = 320;
// Bytes of the AMRSpecificBox payload of 'damr'.
constexpr uint32_t kConfigurationBytes = 9;

// What the data's start holds: a whole magic, the first bytes of one, or neither.
enum class MagicMatch { kNone, kPrefix, kNarrowBand, kWideBand };

struct Magic {
  MagicMatch match;
  uint32_t length;  // bytes of the whole magic; 0 unless matched
};

Magic MatchMagic(const uint8_t* data, uint32_t size);

inline uint32_t FrameType(uint8_t header) { return (header >> 3) & 15; }
// Bytes of a frame of the type, header included; 0 for the reserved types.
uint32_t FrameSize(uint32_t type, bool wideBand);
// Whether a stream may begin with a frame of the type: the speech and SID types.
bool IsFirstFrameType(uint32_t type, bool wideBand);

// The stream a probe found.
struct AmrProbeResult {
  uint32_t sampleRate = 0;
  const uint8_t* data = nullptr;
  uint8_t frameType = 0;
  uint8_t frameSize = 0;
  uint32_t probedLength = 0;  // frame size, or five of them when strict
  bool wideBand = false;
};

// A magic, a first frame of a speech or SID type, and at least one frame's size of data
// (five with strict), the magic counted.
bool ProbeAmr(AmrProbeResult& result, const uint8_t* data, uint32_t size, bool strict);

// The AMRSpecificBox payload the stream's entry gets: vendor "QUOR", decoder version 0, every
// mode of the band, no mode change period, one frame per sample.
void WriteDefaultConfiguration(bool wideBand, uint8_t (&out)[kConfigurationBytes]);

}  // namespace SPL_AMR
