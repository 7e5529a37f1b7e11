// The MPEG-2 extensions of the sequence header (00 00 01 B5): the sequence extension, whose
// presence makes a stream MPEG-2, and the sequence display extension.
#pragma once

#include <cstdint>

#include "spl/header_base.h"
#include "spl/mpeg2/sequence_header.h"

namespace SPL_VES {

// Profile and level codes of the sequence extension.
enum Mpeg2Profile : uint32_t { kSimple = 1, kMain = 2, kSnr = 3, kSpatial = 4, kHigh = 5, k422 = 6, kMultiView = 7 };
enum Mpeg2Level : uint32_t { kLow = 1, kMainLevel = 2, kHigh1440 = 3, kHighLevel = 4 };

class VESSeqExt : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kMinSize = 9;

  bool Parse(const uint8_t* data, uint32_t size, bool strict);
  void Reset() override { *this = VESSeqExt(); }

  uint32_t profile = 0;
  uint32_t level = 0;
  uint32_t chromaFormat = 0;
  uint8_t progressive_sequence = 0;
  uint8_t profile_and_level_indication = 0;
  uint8_t chroma_format = 0;
  uint8_t horizontal_size_extension = 0;
  uint8_t vertical_size_extension = 0;
  uint16_t bit_rate_extension = 0;  // all 12 bits
  uint8_t vbv_buffer_size_extension = 0;
  uint8_t marker_bit = 0;
  uint8_t low_delay = 0;
  uint8_t frame_rate_extension_n = 0;
  uint8_t frame_rate_extension_d = 0;
};

// Bit rate in bit/s of a sequence header, with its extension when there is one (the
// extension holds the upper 12 of 30 bits).
uint64_t SequenceBitRate(const VESSeqHdr& header, const VESSeqExt* extension);

class VESHdrSeqDisplayExt : public SPL::BaseHeaderSimple {
 public:
  // Without colour description the extension ends after 69 bits.
  static constexpr uint32_t kMinSize = 9;

  // With `strict` a zero marker bit is invalid.
  bool Parse(const uint8_t* data, uint32_t size, bool strict);
  void Reset() override { *this = VESHdrSeqDisplayExt(); }

  uint8_t video_format = 0;
  uint8_t colour_description = 0;
  uint8_t colour_primaries = 0;
  uint8_t transfer_characteristics = 0;
  uint8_t matrix_coefficients = 0;
  uint16_t display_horizontal_size = 0;
  uint16_t display_vertical_size = 0;
  uint8_t marker_bit = 0;
};

}  // namespace SPL_VES
