// The leading fields of an MPEG-4 AudioSpecificConfig (ISO/IEC 14496-3 §1.6.2.1): audio object
// type, sampling frequency and channel count, as the sample entry and the media timescale need
// them.
#pragma once

#include <cstdint>

namespace mp4box {

struct AudioSpecificConfigInfo {
  uint32_t objectType = 0;    // audioObjectType, escape resolved (32 and above)
  uint32_t sampleRate = 0;    // Hz
  uint32_t channelCount = 0;  // never 0: configuration 0 (given in the stream) counts as stereo
};

// Reads the fields from `length` bytes. kNothingToDo for a reserved sampling frequency index
// (13, 14), a reserved channel configuration or bytes that end inside the fields.
int32_t ReadAudioSpecificConfig(const uint8_t* data, uint32_t length, AudioSpecificConfigInfo* out);

}  // namespace mp4box
