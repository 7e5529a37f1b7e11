/*
 * Maps picture sizes to H.263 levels, writes the 16-byte configuration from them, and turns such a
 * configuration back into the d263 payload with its level and size. Writer and reader share the
 * byte positions: level at 4, width at 7, height at 9.
 */
#include "boxes/sample_entries/h263_specific_box_atom.h"

#include <cstring>

namespace mp4box {

namespace {

struct LevelSize {
  uint8_t level;
  uint16_t width;
  uint16_t height;
};
constexpr LevelSize kLevelSizes[] = {{10, 128, 96}, {20, 176, 144}, {30, 352, 288}, {40, 704, 576}, {50, 1408, 1152}};
// Marks a size outside the table, so the size has to be read from the configuration itself.
constexpr uint8_t kOtherSizeLevel = 70;
constexpr uint32_t kVendorAndLevelBytes = 7;    // vendor, level, two zero bytes
constexpr uint32_t kWithPictureSizeBytes = 11;  // and width, height

uint32_t U16At(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

}  // namespace

uint8_t H263LevelOfSize(uint32_t width, uint32_t height) {
  for (const LevelSize& row : kLevelSizes) {
    if (row.width == width && row.height == height) return row.level;
  }
  return kOtherSizeLevel;
}

// `out` must have room for all 16 bytes. 320 x 240 is not in the table, so it gives level 70,
// width bytes 01 40 and height bytes 00 F0.
uint8_t WriteH263Configuration(uint32_t width, uint32_t height, uint8_t out[kH263ConfigurationBytes]) {
  const uint8_t level = H263LevelOfSize(width, height);
  std::memset(out, 0, kH263ConfigurationBytes);
  std::memcpy(out, "Quor", 4);
  out[4] = level;
  out[7] = static_cast<uint8_t>(width >> 8);
  out[8] = static_cast<uint8_t>(width);
  out[9] = static_cast<uint8_t>(height >> 8);
  out[10] = static_cast<uint8_t>(height);
  return level;
}

int32_t CH263SpecificBoxAtom::SetPayloadFromHeader(const uint8_t* data, uint32_t length) {
  if (data == nullptr) return kNoMemory;
  if (length < kVendorAndLevelBytes) return kNothingToDo;
  const uint8_t level = data[4];
  uint32_t width = 0, height = 0;
  // Only this level needs the longer input, hence the second length test.
  if (level == kOtherSizeLevel) {
    if (length < kWithPictureSizeBytes) return kNothingToDo;
    width = U16At(data + 7);
    height = U16At(data + 9);
  }
  // Level 20 gives 176 x 144. Level 70 has no row, so the size read above stays.
  for (const LevelSize& row : kLevelSizes) {
    if (row.level == level) {
      width = row.width;
      height = row.height;
    }
  }
  // decoder_version 0, then the level and profile 0: the fields readers expect after the
  // vendor code.
  const uint8_t payload[] = {data[0], data[1], data[2], data[3], 0, level, 0};
  const int32_t status = SetConfigPayload(*this, payload, sizeof payload);
  if (status < 0) return status;
  // Set only once the payload has been accepted, so a failure leaves the old values.
  level_ = level;
  width_ = width;
  height_ = height;
  rate_ = 0;
  return kOk;
}

}  // namespace mp4box
