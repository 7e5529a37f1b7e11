// Device rules of handheld-player (PSP) output.
#pragma once

#include <cstdint>

namespace mp4mux {

// The largest audio bitrate the device plays for `channels` (bits per second); 0: no cap.
uint32_t PspAudioBitrateCap(uint32_t channels);

// The local clock's offset from UTC at `time` (seconds since 1970), in minutes.
int16_t LocalZoneMinutes(int64_t time);

}  // namespace mp4mux
