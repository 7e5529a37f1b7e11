// H.264 slice header (NAL unit types 1, 5 and 20), read up to the deblocking filter fields.
#pragma once

#include <cstdint>

#include "spl/h264/nal_unit.h"
#include "spl/h264/pps.h"
#include "spl/h264/sps.h"

namespace SPL_H264 {

// Elements a slice does not carry hold the values the standard infers for them.
struct H264SliceFields : NalFields {
  uint32_t first_mb_in_slice = 0;
  uint8_t slice_type = 0;
  uint32_t pic_parameter_set_id = 0;
  uint8_t colour_plane_id = 0;
  uint32_t frame_num = 0;
  uint8_t field_pic_flag = 0;
  uint8_t bottom_field_flag = 0;
  uint32_t idr_pic_id = 0;
  uint32_t pic_order_cnt_lsb = 0;
  int32_t delta_pic_order_cnt_bottom = 0;
  int32_t delta_pic_order_cnt[2] = {};
  uint32_t redundant_pic_cnt = 0;
  uint8_t direct_spatial_mv_pred_flag = 0;
  uint8_t num_ref_idx_active_override_flag = 0;
  uint32_t num_ref_idx_l0_active_minus1 = 0;
  uint32_t num_ref_idx_l1_active_minus1 = 0;
  uint8_t ref_pic_list_modification_flag_l0 = 0;
  uint8_t modification_of_pic_nums_idc = 0;  // the last one read
  uint8_t abs_diff_pic_num_minus1 = 0;       // the last one read, low 8 bits
  uint8_t long_term_pic_num = 0;             // the last one read, low 8 bits
  uint8_t ref_pic_list_modification_flag_l1 = 0;
  uint8_t luma_log2_weight_denom = 0;
  uint8_t chroma_log2_weight_denom = 0;
  uint8_t no_output_of_prior_pics_flag = 0;
  uint8_t long_term_reference_flag = 0;
  uint8_t adaptive_ref_pic_marking_mode_flag = 0;
  uint32_t cabac_init_idc = 0;
  int32_t slice_qp_delta = 0;
  uint8_t sp_for_switch_flag = 0;
  int8_t slice_qs_delta = 0;
  uint32_t disable_deblocking_filter_idc = 0;
  int32_t slice_alpha_c0_offset_div2 = 0;
  int32_t slice_beta_offset_div2 = 0;
  uint8_t has_mmco5 = 0;  // a memory_management_control_operation 5 was read
  uint8_t svc_extension_flag = 0;
  uint8_t non_idr_flag = 0;
  uint16_t view_id = 0xFFFF;  // 0xFFFF without a multiview NAL header extension
};

// How far a slice header is read: whole (up to the deblocking filter fields), or only up to
// what tells pictures apart and the memory-management operations: through
// dec_ref_pic_marking, and for a non-reference slice (which has none) through the picture
// order count fields. Fields not read keep their inferred values.
enum class SliceExtent : uint8_t { kWhole, kPictureFields };

class H264HdrSlice : public SPL::BaseHeaderSimple, public H264SliceFields {
 public:
  void Reset() override;
  // The parameter sets are looked up by id in the two maps.
  bool Parse(const uint8_t* data, int32_t size, const SeqParSetMap& spsMap, const PictParSetMap& ppsMap,
             SliceExtent extent = SliceExtent::kWhole);
  // Input bits the last Parse left unread. A parse that succeeds with some to spare read
  // the same fields as it would from any longer data with the same beginning.
  int32_t UnreadBits() const { return unreadBits; }

  bool IsIDR() const;
  bool IsPSlice() const;  // P and SP
  bool IsBSlice() const;
  bool IsISlice() const;  // I and SI
  bool IsIntra() const { return IsIDR() || IsISlice(); }

 private:
  SPL::HeaderState ParseNalPart(const uint8_t* data, int32_t size, SPL::BitstreamReader& r);
  SPL::HeaderState ParseBody(SPL::BitstreamReader& r, const SeqParSetMap& spsMap, const PictParSetMap& ppsMap,
                             SliceExtent extent);
  SPL::HeaderState ParseRefPicListModification(SPL::BitstreamReader& r);
  SPL::HeaderState SkipPredWeightTable(SPL::BitstreamReader& r, const H264HdrSeqParSet& sps);
  SPL::HeaderState ParseDecRefPicMarking(SPL::BitstreamReader& r);

  int32_t unreadBits = 0;
};

}  // namespace SPL_H264
