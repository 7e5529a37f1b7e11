// H.264 picture parameter set (the optional high-profile tail is not read).
#pragma once

#include <cstdint>
#include <map>

#include "spl/h264/nal_unit.h"

namespace SPL_H264 {

// Kept apart from the class so that Reset can restore every default with one assignment. Names
// ending in _minus1 hold the coded value, one less than the real count.
struct H264PictParSetFields : NalFields {
  uint32_t pic_parameter_set_id = 0;
  uint32_t seq_parameter_set_id = 0;
  uint8_t entropy_coding_mode_flag = 0;
  uint8_t bottom_field_pic_order_in_frame_present_flag = 0;
  uint32_t num_slice_groups_minus1 = 0;
  // Meaningful when num_slice_groups_minus1 is above 0; otherwise it stays 0, which is also a real
  // map type.
  uint8_t slice_group_map_type = 0;
  uint8_t slice_group_change_direction_flag = 0;
  uint32_t slice_group_change_rate_minus1 = 0;
  uint32_t pic_size_in_map_units_minus1 = 0;
  uint32_t num_ref_idx_l0_default_active_minus1 = 0;
  uint32_t num_ref_idx_l1_default_active_minus1 = 0;
  uint8_t weighted_pred_flag = 0;
  // A value of 1 means explicit weights, and B slices then carry a weight table in their header.
  uint8_t weighted_bipred_idc = 0;
  // Signed offset from 26: -6 stands for a QP of 20.
  int32_t pic_init_qp_minus26 = 0;
  int32_t pic_init_qs_minus26 = 0;
  int32_t chroma_qp_index_offset = 0;
  uint8_t deblocking_filter_control_present_flag = 0;
  uint8_t constrained_intra_pred_flag = 0;
  uint8_t redundant_pic_cnt_present_flag = 0;
};

class H264HdrPictParSet : public SPL::BaseHeaderSimple, public H264PictParSetFields {
 public:
  // Largest num_ref_idx_lX_active_minus1 of a slice or its defaults.
  static constexpr uint32_t kMaxRefIdxMinus1 = 31;

  void Reset() override;
  bool Parse(const uint8_t* data, int32_t size);

 private:
  SPL::HeaderState ParseBody(SPL::BitstreamReader& r);
  SPL::HeaderState SkipSliceGroupMap(SPL::BitstreamReader& r);
};

using PictParSetMap = std::map<uint16_t, H264HdrPictParSet>;

}  // namespace SPL_H264
