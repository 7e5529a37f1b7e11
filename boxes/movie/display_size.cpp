#include "boxes/movie/display_size.h"

#include <cmath>

namespace mp4box {

namespace {

constexpr double kRateClasses[] = {24000.0 / 1001.0, 30000.0 / 1001.0, 60000.0 / 1001.0, 25.0, 50.0};

struct DisplayRow {
  uint32_t width, height;
  uint8_t aspectCode;
  uint8_t classes;  // bit n: frame-rate class n
  uint32_t displayWidth, displayHeight;
};

constexpr uint8_t kAll = 0x1F;     // classes 0-4
constexpr uint8_t kNo59 = 0x1B;    // 0, 1, 3, 4
constexpr uint8_t kFilm = 0x0B;    // 0, 1, 3
constexpr uint8_t kNtsc = 0x03;    // 0, 1

constexpr DisplayRow kRows[] = {
    {320, 360, 15, kAll, 640, 480},     {426, 360, 15, kAll, 854, 480},
    {464, 360, 255, 0x04, 640, 480},    {480, 360, 1, kNo59, 640, 480},
    {480, 480, 14, kFilm, 640, 480},    {560, 360, 255, 0x10, 854, 480},
    {640, 360, 1, kFilm, 854, 480},     {640, 480, 14, kFilm, 854, 480},
    {640, 720, 16, kAll, 1280, 720},    {704, 480, 3, kNtsc, 640, 480},
    {704, 480, 5, kNtsc, 854, 480},     {704, 576, 2, 0x08, 640, 480},
    {704, 576, 4, 0x08, 854, 480},      {960, 720, 14, kAll, 1280, 720},
    {960, 810, 15, kFilm, 1920, 1080},  {1440, 1080, 14, kFilm, 1920, 1080},
    {1440, 810, 1, kFilm, 1920, 1080},
};

}  // namespace

int32_t GetFrameRateClass(double rate) {
  for (int32_t i = 0; i < 5; ++i) {
    if (std::fabs(rate - kRateClasses[i]) < 0.01) return i;
  }
  return -1;
}

void GetDisplaySize(uint32_t width, uint32_t height, int32_t rateClass, uint8_t aspectRatioCode,
                    uint32_t* displayWidth, uint32_t* displayHeight) {
  *displayWidth = width;
  *displayHeight = height;
  if (rateClass < 0 || rateClass > 4) return;
  for (const DisplayRow& row : kRows) {
    if (row.width == width && row.height == height && row.aspectCode == aspectRatioCode &&
        (row.classes >> rateClass) & 1) {
      *displayWidth = row.displayWidth;
      *displayHeight = row.displayHeight;
      return;
    }
  }
}

}  // namespace mp4box
