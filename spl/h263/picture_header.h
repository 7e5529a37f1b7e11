// The H.263 picture header (ITU-T H.263 5.1), with the extended PLUSPTYPE header and its
// custom picture format and clock: picture size, picture type and frame duration.
#pragma once

#include <cstdint>

#include "spl/header_base.h"

namespace SPL_H263 {

constexpr uint8_t kExtendedPtype = 7;  // source_format of a PLUSPTYPE header
constexpr uint8_t kCustomFormat = 6;   // extended source format of a custom picture size

// Picture types (the PLUSPTYPE coding type + 1).
constexpr uint32_t kPictureI = 1;
constexpr uint32_t kPictureP = 2;
constexpr uint32_t kPictureImprovedPB = 3;
constexpr uint32_t kPictureB = 4;
constexpr uint32_t kPictureEI = 5;
constexpr uint32_t kPictureEP = 6;

struct H263PictureFields {
  uint8_t temporal_reference = 0;
  uint8_t split_screen_indicator = 0;
  uint8_t document_camera_indicator = 0;
  uint8_t full_picture_freeze_release = 0;
  uint8_t source_format = 0;
  uint8_t picture_coding_type = 0;
  uint8_t unrestricted_motion_vector = 0;
  uint8_t syntax_based_arithmetic_coding = 0;
  uint8_t advanced_prediction = 0;
  uint8_t pb_frames = 0;
  uint8_t ufep = 0;
  uint8_t extended_source_format = 0;
  uint8_t custom_pcf = 0;
  // OPPTYPE's optional modes.
  uint8_t umv_mode = 0;
  uint8_t sac_mode = 0;
  uint8_t ap_mode = 0;
  uint8_t advanced_intra_coding = 0;
  uint8_t deblocking_filter = 0;
  uint8_t slice_structured = 0;
  uint8_t reference_picture_selection = 0;
  uint8_t independent_segment_decoding = 0;
  uint8_t alternative_inter_vlc = 0;
  uint8_t modified_quantization = 0;
  // MPPTYPE.
  uint8_t extended_picture_coding_type = 0;
  uint8_t reference_picture_resampling = 0;
  uint8_t reduced_resolution_update = 0;
  uint8_t rounding_type = 0;
  uint8_t pixel_aspect_ratio_code = 0;
  uint16_t picture_width_indication = 0;
  uint16_t picture_height_indication = 0;
  uint8_t par_width = 0;
  uint8_t par_height = 0;
  uint8_t clock_conversion_code = 0;
  uint8_t clock_divisor = 0;
  uint32_t picture_type = 0;  // kPicture*, 0 otherwise
};

class H263HdrPicture : public SPL::BaseHeaderSimple, public H263PictureFields {
 public:
  void Reset() override;
  bool Parse(const uint8_t* data, uint32_t size);

  // 0 when the header gives no size.
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  // One tick of the picture clock (a temporal_reference step) in 100-ns units: 333666 for
  // the 30000/1001 Hz clock, or the custom clock's 1,800,000 / (divisor × (1000 or 1001)) Hz.
  int64_t GetFrameDuration() const;
  bool HasCustomClock() const { return source_format == kExtendedPtype && ufep == 1 && custom_pcf != 0; }

 private:
  // The format that sets the picture size: 1 to 5, kCustomFormat, or 0 for none.
  uint8_t SizeFormat() const;
};

}  // namespace SPL_H263
