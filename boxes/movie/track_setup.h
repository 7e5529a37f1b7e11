// What track set-up needs to know about a stream, taken from its stream-information record.
#pragma once

#include <cstdint>

namespace mp4box {

// How a track's samples are encrypted, for its protected sample entry.
struct MP4TrackProtection {
  uint8_t ivSize = 0;
  uint8_t kid[16] = {};
};

struct MP4TrackSetup {
  uint32_t trackId = 0;
  uint32_t handlerType = 0;  // 'vide', 'soun', 'subt' or 'tmcd'
  uint32_t codec = 0;        // codec code; selects the handler name
  double rate = 0.0;         // frames per second (video) or samples per second (audio)
  uint16_t language = 0;     // packed ISO 639-2 code; 0 keeps the default
  uint16_t displayAspectNumerator = 0;
  uint16_t displayAspectDenominator = 0;
  const uint8_t* configuration = nullptr;  // decoder configuration for the sample entry builder
  uint32_t configurationLength = 0;
  const void* streamRecord = nullptr;  // the engine's full stream-information record, for the builder
  const MP4TrackProtection* protection = nullptr;  // null: the samples are clear
};

}  // namespace mp4box
