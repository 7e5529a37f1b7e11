// The 'd263' box of an 's263' sample entry (3GPP TS 26.244 H263SpecificBox: vendor,
// decoder_version, H263_Level, H263_Profile), built from the H.263 configuration the track
// set-up makes of the picture size.
#pragma once

#include <cstdint>

#include "boxes/sample_entries/config_payload_atom.h"

namespace mp4box {

// Bytes of the H.263 configuration of a stream record.
constexpr uint32_t kH263ConfigurationBytes = 16;

// The H.263 level of a picture size: 10, 20, 30, 40 and 50 for sub-QCIF to 16CIF, 70 for any
// other size.
uint8_t H263LevelOfSize(uint32_t width, uint32_t height);
// Writes the configuration of a picture size: "Quor", the level, 0, 0, width (16 bits),
// height (16 bits), then zeros up to kH263ConfigurationBytes. Returns the level.
uint8_t WriteH263Configuration(uint32_t width, uint32_t height, uint8_t out[kH263ConfigurationBytes]);

class CH263SpecificBoxAtom : public CMP4ConfigPayloadAtom {
 public:
  explicit CH263SpecificBoxAtom(const MP4TreeContext* context) : CMP4ConfigPayloadAtom(context, FourCC("d263")) {}

  // Takes vendor, level and picture size from an H.263 configuration (the size from its
  // bytes 7 to 10 for level 70, else from the level) and makes the payload vendor, 0, level,
  // 0. kNoMemory for null data, kNothingToDo for fewer than 7 bytes (11 with level 70).
  int32_t SetPayloadFromHeader(const uint8_t* data, uint32_t length);

  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  uint8_t GetLevel() const { return level_; }

 private:
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint8_t level_ = 0;
};

}  // namespace mp4box
