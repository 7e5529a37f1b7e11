// Display sizes of the DECE delivery targets: the track header size for a coded picture size,
// its frame-rate class and its AVC aspect_ratio_idc.
#pragma once

#include <cstdint>

namespace mp4box {

// 0 for 23.976 frames/s, 1 for 29.97, 2 for 59.94, 3 for 25, 4 for 50 (each within 0.01);
// -1 for any other rate.
int32_t GetFrameRateClass(double rate);

// The display size of the table row matching the coded size, rate class and aspect code; the
// coded size itself when no row matches.
void GetDisplaySize(uint32_t width, uint32_t height, int32_t rateClass, uint8_t aspectRatioCode,
                    uint32_t* displayWidth, uint32_t* displayHeight);

}  // namespace mp4box
