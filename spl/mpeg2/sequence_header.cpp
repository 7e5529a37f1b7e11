/*
 * Parses the sequence header and turns its codes into rates, ratios and sizes. Reserved frame rate
 * codes get a fallback, whereas a zero marker bit or an aspect code outside the table makes the
 * header invalid. The aspect code is kept raw as well, because MPEG-1 reads it as a pel ratio and
 * MPEG-2 as a display ratio.
 */
#include "spl/mpeg2/sequence_header.h"

#include "spl/bitstream_reader.h"
#include "spl/mpeg2/start_codes.h"

namespace SPL_VES {

namespace {

// Frames per second by frame_rate_code; 0 (forbidden) and the reserved codes 9 to 15 read as
// 25, so that no stream is without a rate.
double FrameRateOf(uint8_t code) {
  switch (code) {
    case 1: return 24000.0 / 1001.0;
    case 2: return 24.0;
    case 4: return 30000.0 / 1001.0;
    case 5: return 30.0;
    case 6: return 50.0;
    case 7: return 60000.0 / 1001.0;
    case 8: return 60.0;
    // Code 3, the regular code for 25, also arrives here.
    default: return 25.0;
  }
}

// Indexed by aspect_ratio_information - 1, so code 1 is a square pel.
constexpr double kPelAspectRatios[] = {1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                       0.9157, 0.9815, 1.0255, 1.0695, 1.095,  1.1575, 1.2015};
constexpr uint32_t kBitRateUnit = 400;  // bit/s per bit_rate_value step
constexpr uint32_t kIntraMatrixBits = 64 * 8;

}  // namespace

// Pairs with GetAspectRatioDenominator: both switches must cover the same codes, or the ratio
// mixes two entries. 2.21:1 is kept in integers as 221:100.
int32_t VESSeqHdr::GetAspectRatioNumerator() const {
  switch (aspect_ratio_information) {
    case 2: return 4;
    case 3: return 16;
    case 4: return 221;
    default: return 1;
  }
}

int32_t VESSeqHdr::GetAspectRatioDenominator() const {
  switch (aspect_ratio_information) {
    case 2: return 3;
    case 3: return 9;
    case 4: return 100;
    default: return 1;
  }
}

bool VESSeqHdr::Parse(const uint8_t* data, uint32_t size, bool) {
  Reset();
  if (data == nullptr || size < kMinSize) return SetNeedsMoreData();
  if (!HasStartCode(data, size, kSequenceHeaderCode)) return SetInvalid();
  SPL::BitstreamReader r(false);
  r.Init(data + kStartCodeLength, size - kStartCodeLength);
  horizontal_size_value = static_cast<uint16_t>(r.GetBits(12));
  vertical_size_value = static_cast<uint16_t>(r.GetBits(12));
  aspect_ratio_information = static_cast<uint8_t>(r.GetBits(4));
  frame_rate_code = static_cast<uint8_t>(r.GetBits(4));
  bit_rate_value = r.GetBits(18);
  marker_bit = static_cast<uint8_t>(r.GetBits(1));
  if (marker_bit == 0) return SetInvalid();
  vbv_buffer_size_value = static_cast<uint16_t>(r.GetBits(10));
  constrained_parameters_flag = static_cast<uint8_t>(r.GetBits(1));
  load_intra_quantiser_matrix = static_cast<uint8_t>(r.GetBits(1));
  if (load_intra_quantiser_matrix) {
    // A header that announces a matrix it does not hold is neither valid nor waiting.
    if (size < kSizeWithIntraMatrix) {
      Reset();
      return false;
    }
    // The flag for the second matrix comes after the 64 bytes of the first, so these must be
    // passed over to reach it. That second matrix is neither read nor required to be present;
    // Size() still counts it.
    r.SkipBits(kIntraMatrixBits);
  }
  load_non_intra_quantiser_matrix = static_cast<uint8_t>(r.GetBits(1));
  frameRate = FrameRateOf(frame_rate_code);
  // Adding 0.5 rounds to the nearest unit: 25 frames per second give 400000, and 30000/1001 gives
  // 333667.
  frameDuration = static_cast<int64_t>(10000000.0 / frameRate + 0.5);
  // This also guards the table index below, since the four-bit code can be 0 or 15.
  if (aspect_ratio_information < 1 || aspect_ratio_information > 14) return SetInvalid();
  pelAspectRatio = kPelAspectRatios[aspect_ratio_information - 1];
  // Cannot overflow: the largest 18-bit value gives 104,857,200.
  bitRate = bit_rate_value * kBitRateUnit;
  width = horizontal_size_value;
  height = vertical_size_value;
  if (r.IsOverrun()) return SetNeedsMoreData();
  return SetValid();
}

}  // namespace SPL_VES
