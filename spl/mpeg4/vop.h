// The MPEG-4 visual video object plane header (VOP, 00 00 01 B6), read with its layer: coding
// type and time. The complexity estimation header of a VOP is not read.
#pragma once

#include <cstdint>

#include "spl/header_base.h"
#include "spl/mpeg4/vol.h"

namespace SPL_MPEG4 {

constexpr uint32_t kVopI = 0;
constexpr uint32_t kVopP = 1;
constexpr uint32_t kVopB = 2;
constexpr uint32_t kVopS = 3;  // sprite or global motion compensation

struct MPEG4VopFields {
  uint32_t vop_coding_type = 0;
  uint8_t coding_type = 0;  // vop_coding_type as a byte
  uint32_t vop_time_increment = 0;
  uint32_t modulo_time_base = 0;  // whole seconds since the reference time base
  uint8_t vop_coded = 0;
  int8_t vop_rounding_type = -1;  // -1 when absent
  int8_t intra_dc_vlc_thr = -1;   // -1 when absent
  uint16_t vop_id = 0;
  uint8_t vop_id_for_prediction_indication = 0;
  uint16_t vop_id_for_prediction = 0;
  uint8_t vop_reduced_resolution = 0;
  uint16_t vop_width = 0;
  uint16_t vop_height = 0;
  uint16_t vop_horizontal_mc_spatial_ref = 0;
  uint16_t vop_vertical_mc_spatial_ref = 0;
  uint8_t background_composition = 0;
  uint8_t change_conv_ratio_disable = 0;
  uint8_t vop_constant_alpha = 0;
  uint8_t vop_constant_alpha_value = 0;
  uint8_t top_field_first = 0;
  uint8_t alternate_vertical_scan_flag = 0;
};

class MPEG4HdrVidObjPlane : public SPL::BaseHeaderSimple, public MPEG4VopFields {
 public:
  void Reset() override;
  // Invalid unless vol is valid.
  bool Parse(const uint8_t* data, uint32_t size, const MPEG4HdrVidObjLayer& vol);
  // The coding type alone.
  bool QuickParse(const uint8_t* data, uint32_t size);
};

}  // namespace SPL_MPEG4
