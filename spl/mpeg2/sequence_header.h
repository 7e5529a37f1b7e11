// MPEG-1/2 video sequence header (00 00 01 B3) and the values derived from it: frame rate
// and duration, pel aspect ratio, display aspect ratio, bit rate.
#pragma once

#include <cstdint>

#include "spl/header_base.h"

namespace SPL_VES {

class VESSeqHdr : public SPL::BaseHeaderSimple {
 public:
  // The header with both quantiser flags clear is 12 bytes; an intra matrix adds 64.
  static constexpr uint32_t kMinSize = 12;
  static constexpr uint32_t kSizeWithIntraMatrix = 76;

  // `strict` is not used: every field has one meaning.
  bool Parse(const uint8_t* data, uint32_t size, bool strict);
  void Reset() override { *this = VESSeqHdr(); }

  double GetFrameRate() const { return frameRate; }
  // Bytes of the header with its quantiser matrices.
  uint32_t Size() const {
    return kMinSize + (load_intra_quantiser_matrix ? 64 : 0) + (load_non_intra_quantiser_matrix ? 64 : 0);
  }
  // The display aspect ratio of an MPEG-2 stream (ISO/IEC 13818-2 Table 6-3): 1:1, 4:3,
  // 16:9 or 2.21:1; 1:1 for any other code.
  int32_t GetAspectRatioNumerator() const;
  int32_t GetAspectRatioDenominator() const;

  uint16_t horizontal_size_value = 0;
  uint16_t vertical_size_value = 0;
  uint8_t aspect_ratio_information = 0;
  uint8_t frame_rate_code = 0;
  uint32_t bit_rate_value = 0;
  uint16_t vbv_buffer_size_value = 0;
  uint8_t constrained_parameters_flag = 0;
  uint8_t marker_bit = 0;
  uint8_t load_intra_quantiser_matrix = 0;
  uint8_t load_non_intra_quantiser_matrix = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  double frameRate = 0;
  // Height over width of a pel (ISO/IEC 11172-2 Table 2-D.1): the MPEG-1 meaning of the code.
  double pelAspectRatio = 0;
  int64_t frameDuration = 0;  // 100-ns units
  uint32_t bitRate = 0;       // bit/s, from bit_rate_value alone
};

}  // namespace SPL_VES
