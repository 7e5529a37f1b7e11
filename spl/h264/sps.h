// H.264 sequence parameter set and subset sequence parameter set (multiview profiles).
#pragma once

#include <cstdint>
#include <map>

#include "spl/h264/nal_unit.h"

namespace SPL_H264 {

// Buffer model parameters as coded, with scales not applied. In H.264 terms, bit_rate_value_minus1
// 15624 at bit_rate_scale 0 means 15625 * 64 = 1,000,000 bit/s.
struct H264HrdParameters {
  static constexpr uint32_t kMaxCpb = 32;

  // One less than the number of entries in use in the three arrays; later entries stay 0.
  uint32_t cpb_cnt_minus1 = 0;
  uint32_t bit_rate_scale = 0;
  uint32_t cpb_size_scale = 0;
  uint32_t bit_rate_value_minus1[kMaxCpb] = {};
  uint32_t cpb_size_value_minus1[kMaxCpb] = {};
  uint8_t cbr_flag[kMaxCpb] = {};
  // This and the next two are field widths in bits, less one: 23 means 24 bits. time_offset_length
  // is the width itself.
  uint32_t initial_cpb_removal_delay_length_minus1 = 0;
  uint32_t cpb_removal_delay_length_minus1 = 0;
  uint32_t dpb_output_delay_length_minus1 = 0;
  uint32_t time_offset_length = 0;
};

// The parsed values, kept apart from the parser class so that Reset and AssignParsed can assign
// them as a whole. A new field needs a default initializer, which is also its value when the
// stream omits it.
struct H264SeqParSetFields : NalFields {
  static constexpr uint32_t kMaxRefFramesInPocCycle = 256;

  uint8_t profile_idc = 0;
  uint8_t constraint_set0_flag = 0;
  uint8_t constraint_set1_flag = 0;
  uint8_t constraint_set2_flag = 0;
  uint8_t constraint_set3_flag = 0;
  uint8_t constraint_set4_flag = 0;
  uint8_t constraint_set5_flag = 0;
  uint8_t reserved_zero_2bits = 0;
  uint8_t level_idc = 0;
  uint32_t seq_parameter_set_id = 0;
  // frame_num is this plus 4 bits wide: 0 gives 4 bits, wrapping at 16.
  uint32_t log2_max_frame_num_minus4 = 0;
  uint8_t pic_order_cnt_type = 0;
  uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
  uint8_t delta_pic_order_always_zero_flag = 0;
  int32_t offset_for_non_ref_pic = 0;
  int32_t offset_for_top_to_bottom_field = 0;
  uint32_t num_ref_frames_in_pic_order_cnt_cycle = 0;
  int32_t offset_for_ref_frame[kMaxRefFramesInPocCycle] = {};

  uint32_t max_num_ref_frames = 0;
  uint8_t gaps_in_frame_num_value_allowed_flag = 0;
  // In macroblocks of 16 luma samples: 119 means 120 * 16 = 1920.
  uint32_t pic_width_in_mbs_minus1 = 0;
  uint32_t pic_height_in_map_units_minus1 = 0;
  uint8_t frame_mbs_only_flag = 0;
  uint8_t mb_adaptive_frame_field_flag = 0;
  uint8_t direct_8x8_inference_flag = 0;
  uint8_t frame_cropping_flag = 0;
  // Crop offsets count crop units, not samples: in 4:2:0 frame-only video a bottom offset of 4
  // removes 8 lines, 1088 to 1080.
  uint32_t frame_crop_left_offset = 0;
  uint32_t frame_crop_right_offset = 0;
  uint32_t frame_crop_top_offset = 0;
  uint32_t frame_crop_bottom_offset = 0;
  uint8_t vui_parameters_present_flag = 0;

  // Starts at 1 (4:2:0) because sets of many profiles don't carry the field.
  uint32_t chroma_format_idc = 1;
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  uint8_t qpprime_y_zero_transform_bypass_flag = 0;
  uint8_t separate_colour_plane_flag = 0;
  uint8_t seq_scaling_matrix_present_flag = 0;
  // Lists 0 to 5 are 4x4, lists 6 to 11 are 8x8 (four 8x8 lists for 4:4:4 only).
  uint8_t seq_scaling_list_present_flag[12] = {};
  uint16_t scaling_list_4x4[6][16] = {};
  uint16_t scaling_list_8x8[6][64] = {};
  // When set, the matching list holds just 8s, not the default matrix, so check this flag before
  // using the list.
  uint8_t use_default_scaling_matrix_4x4_flag[6] = {};
  uint8_t use_default_scaling_matrix_8x8_flag[6] = {};

  uint8_t aspect_ratio_info_present_flag = 0;
  uint32_t aspect_ratio_idc = 0;
  uint32_t sar_width = 0;
  uint32_t sar_height = 0;
  uint8_t overscan_info_present_flag = 0;
  uint8_t overscan_appropriate_flag = 0;
  uint8_t video_signal_type_present_flag = 0;
  uint32_t video_format = 0;
  uint8_t video_full_range_flag = 0;
  uint8_t colour_description_present_flag = 0;
  uint32_t colour_primaries = 0;
  uint32_t transfer_characteristics = 0;
  uint32_t matrix_coefficients = 0;
  uint8_t chroma_loc_info_present_flag = 0;
  uint32_t chroma_sample_loc_type_top_field = 0;
  uint32_t chroma_sample_loc_type_bottom_field = 0;
  uint8_t timing_info_present_flag = 0;
  // Either one being 0 makes GetFramePeriod ignore the timing.
  uint32_t num_units_in_tick = 0;
  uint32_t time_scale = 0;
  uint8_t fixed_frame_rate_flag = 0;
  uint8_t nal_hrd_parameters_present_flag = 0;
  uint8_t vcl_hrd_parameters_present_flag = 0;
  uint8_t low_delay_hrd_flag = 0;
  uint8_t pic_struct_present_flag = 0;
  uint8_t bitstream_restriction_flag = 0;
  uint8_t motion_vectors_over_pic_boundaries_flag = 0;
  uint32_t max_bytes_per_pic_denom = 0;
  uint32_t max_bits_per_mb_denom = 0;
  uint32_t log2_max_mv_length_horizontal = 0;
  uint32_t log2_max_mv_length_vertical = 0;
  // 0 also when bitstream_restriction_flag is clear, where it doesn't mean that no reordering
  // occurs.
  uint32_t max_num_reorder_frames = 0;
  uint32_t max_dec_frame_buffering = 0;

  H264HrdParameters nal_hrd;
  H264HrdParameters vcl_hrd;

  uint32_t num_views_minus1 = 0;  // profiles 118 and 128
};

// Reads one SPS per Parse call and can be reused, since Parse resets it first. The constructor
// fixes the NAL type it accepts.
class H264HdrSeqParSet : public SPL::BaseHeaderSimple, public H264SeqParSetFields {
 public:
  // Frame duration used when the stream gives no usable timing, in 100-ns units.
  static constexpr int32_t kDefaultFrameDuration = 333333;

  H264HdrSeqParSet() : H264HdrSeqParSet(kNalSps) {}
  void Reset() override;
  bool Parse(const uint8_t* data, int32_t size);
  // The frame period as `ticks` of a `scale` Hz clock: two VUI ticks (one per field) at
  // time_scale, else the frame duration for the picture height in 100-ns units.
  struct FramePeriod {
    uint64_t ticks;
    uint64_t scale;
  };
  FramePeriod GetFramePeriod() const;
  // The frame period in 100-ns units, rounded down.
  int32_t GetFrameDuration() const;
  // Takes over the parsed fields and state of another set (also of a subset set).
  void AssignParsed(const H264HdrSeqParSet& other);
  // With separate colour planes each plane is coded like monochrome, hence 0 although
  // chroma_format_idc is 3.
  uint32_t ChromaArrayType() const { return separate_colour_plane_flag ? 0 : chroma_format_idc; }

 protected:
  explicit H264HdrSeqParSet(uint8_t expectedType) : expectedType_(expectedType) {}

 private:
  // Calls the three parsers below; they share its reader position and must run in stream order.
  SPL::HeaderState ParseBody(SPL::BitstreamReader& r);
  SPL::HeaderState ParseChromaAndScaling(SPL::BitstreamReader& r);
  SPL::HeaderState ParsePicOrderCount(SPL::BitstreamReader& r);
  SPL::HeaderState ParseVui(SPL::BitstreamReader& r);

  // Survives Reset and AssignParsed, but plain assignment between objects copies it.
  uint8_t expectedType_;
};

// Same parsing as the base class, for the subset SPS NAL type.
class H264HdrSubSetSeqParSet : public H264HdrSeqParSet {
 public:
  H264HdrSubSetSeqParSet() : H264HdrSeqParSet(kNalSubsetSps) {}
};

using SeqParSetMap = std::map<uint16_t, H264HdrSeqParSet>;

}  // namespace SPL_H264
