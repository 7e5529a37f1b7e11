// The H.264 readers against ffmpeg's trace_headers output of the fixtures: every field the
// readers keep must equal the traced value, and fields the trace does not show must hold
// their inferred default.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "spl/h264/nal_unit.h"
#include "spl/h264/pps.h"
#include "spl/h264/sei.h"
#include "spl/h264/slice.h"
#include "spl/h264/slice_state.h"
#include "spl/h264/sps.h"

namespace {

using namespace SPL_H264;
using Fields = std::map<std::string, int64_t>;

// One unit of the trace. Names repeated within a unit overwrite each other in fields, so anything
// that has to survive repetition, such as the SEI types or a memory_management_control_operation
// of 5, gets a member of its own.
struct TracedUnit {
  std::string kind;  // "Sequence Parameter Set", "Slice Header", ...
  Fields fields;     // last value of each name
  std::vector<uint32_t> seiTypes;
  bool mmco5 = false;
  bool firstInPacket = false;
};

// Only these headings open a new unit. A heading missing from the set would let the unit's fields
// fall into the unit before it and upset the pairing by index in the test.
const std::set<std::string> kNalKinds = {"Sequence Parameter Set", "Subset Sequence Parameter Set",
                                         "Picture Parameter Set", "Slice Header",
                                         "Supplemental Enhancement Information", "Access Unit Delimiter",
                                         "End of Sequence", "End of Stream", "Filler Data"};

// Reads the log text line by line. Headings open a unit, lines that start with a digit add a field
// to the latest unit, and other text adds no field. A path that cannot be opened gives an empty
// result, which the test catches by its unit count or its check for slices.
std::vector<TracedUnit> ReadTrace(const std::string& path) {
  std::ifstream in(path);
  std::vector<TracedUnit> units;
  std::string line;
  bool inExtradata = false;
  bool packetStarted = false;
  uint32_t ffBytes = 0;
  while (std::getline(in, line)) {
    // Log lines start with a bracketed prefix, and the text after it is what counts. The first
    // match is the right one, since field names such as cbr_flag[0] bring brackets of their own
    // further on.
    const size_t close = line.find("] ");
    if (close == std::string::npos) continue;
    const std::string text = line.substr(close + 2);
    if (text == "Extradata") {
      inExtradata = true;
      continue;
    }
    if (text.rfind("Packet:", 0) == 0) {
      inExtradata = false;
      packetStarted = true;
      continue;
    }
    // Headers listed under Extradata are left out up to the next Packet line. The test pairs units
    // with start codes by index, so these extra entries would shift the later pairs.
    if (inExtradata) continue;
    if (kNalKinds.count(text)) {
      units.push_back(TracedUnit{text, {}, {}, false, false});
      // Parameter sets and SEI may come ahead of the first slice, so only a slice uses up
      // packetStarted. The flag therefore marks at most one slice per packet, which the test takes
      // as the start of a picture.
      if (text == "Slice Header" && packetStarted) {
        units.back().firstInPacket = true;
        packetStarted = false;
      }
      continue;
    }
    if (units.empty() || text.empty() || !isdigit(static_cast<unsigned char>(text[0]))) continue;
    std::istringstream fields(text);
    std::string offset, name, bits, eq;
    int64_t value = 0;
    // Columns are bit offset, name, bits, an equals sign and the value: 24 profile_idc 01100100 =
    // 100 stores 100 under profile_idc.
    fields >> offset >> name >> bits >> eq >> value;
    TracedUnit& unit = units.back();
    unit.fields[name] = value;
    if (name == "ff_byte") ++ffBytes;
    // SEI types are coded as a run of 0xFF bytes plus a last byte: one ff_byte and a last byte of
    // 45 give 255 + 45 = 300.
    if (name == "last_payload_type_byte") {
      unit.seiTypes.push_back(static_cast<uint32_t>(255 * ffBytes + value));
    }
    // Sizes use ff_byte as well. Without the reset after a size byte, a payload of 300 bytes would
    // add 255 to the type of the next message.
    if (name == "last_payload_type_byte" || name == "last_payload_size_byte") ffBytes = 0;
    // The list of operations ends with a 0, which is the value that stays in fields, so a 5 has to
    // be noted as it goes by.
    if (name == "memory_management_control_operation" && value == 5) unit.mmco5 = true;
  }
  return units;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Start of every NAL unit (its start code) in an Annex B stream.
std::vector<size_t> NalStarts(const std::vector<uint8_t>& s) {
  std::vector<size_t> starts;
  // Emulation prevention keeps 00 00 01 out of unit contents, so a plain scan finds the unit
  // starts. Writing the bound as i + 3 <= size avoids the unsigned wrap that size - 3 would give
  // for a stream of under three bytes.
  for (size_t i = 0; i + 3 <= s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      // A zero just before belongs to a four-byte start code: in 00 00 00 01 the match is at i = 1
      // and the unit starts at 0.
      starts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
      i += 2;
    }
  }
  return starts;
}

Fields HrdFields(const H264HrdParameters& h) {
  return {{"cpb_cnt_minus1", h.cpb_cnt_minus1},
          {"bit_rate_scale", h.bit_rate_scale},
          {"cpb_size_scale", h.cpb_size_scale},
          {"bit_rate_value_minus1[0]", h.bit_rate_value_minus1[0]},
          {"cpb_size_value_minus1[0]", h.cpb_size_value_minus1[0]},
          {"cbr_flag[0]", h.cbr_flag[0]},
          {"initial_cpb_removal_delay_length_minus1", h.initial_cpb_removal_delay_length_minus1},
          {"cpb_removal_delay_length_minus1", h.cpb_removal_delay_length_minus1},
          {"dpb_output_delay_length_minus1", h.dpb_output_delay_length_minus1},
          {"time_offset_length", h.time_offset_length}};
}

// Keys are the names printed in the trace, which can differ from the member, as
// gaps_in_frame_num_allowed_flag does. A key the trace does not know is compared with the default
// instead, so a misspelling goes unnoticed while the value is 0.
Fields SpsFields(const H264HdrSeqParSet& s) {
  Fields f = {
      {"nal_ref_idc", s.nal_ref_idc}, {"nal_unit_type", s.nal_unit_type},
      {"profile_idc", s.profile_idc}, {"constraint_set0_flag", s.constraint_set0_flag},
      {"constraint_set1_flag", s.constraint_set1_flag}, {"constraint_set2_flag", s.constraint_set2_flag},
      {"constraint_set3_flag", s.constraint_set3_flag}, {"constraint_set4_flag", s.constraint_set4_flag},
      {"constraint_set5_flag", s.constraint_set5_flag}, {"reserved_zero_2bits", s.reserved_zero_2bits},
      {"level_idc", s.level_idc}, {"seq_parameter_set_id", s.seq_parameter_set_id},
      {"chroma_format_idc", s.chroma_format_idc}, {"separate_colour_plane_flag", s.separate_colour_plane_flag},
      {"bit_depth_luma_minus8", s.bit_depth_luma_minus8}, {"bit_depth_chroma_minus8", s.bit_depth_chroma_minus8},
      {"qpprime_y_zero_transform_bypass_flag", s.qpprime_y_zero_transform_bypass_flag},
      {"seq_scaling_matrix_present_flag", s.seq_scaling_matrix_present_flag},
      {"log2_max_frame_num_minus4", s.log2_max_frame_num_minus4}, {"pic_order_cnt_type", s.pic_order_cnt_type},
      {"log2_max_pic_order_cnt_lsb_minus4", s.log2_max_pic_order_cnt_lsb_minus4},
      {"delta_pic_order_always_zero_flag", s.delta_pic_order_always_zero_flag},
      {"offset_for_non_ref_pic", s.offset_for_non_ref_pic},
      {"offset_for_top_to_bottom_field", s.offset_for_top_to_bottom_field},
      {"num_ref_frames_in_pic_order_cnt_cycle", s.num_ref_frames_in_pic_order_cnt_cycle},
      {"max_num_ref_frames", s.max_num_ref_frames},
      {"gaps_in_frame_num_allowed_flag", s.gaps_in_frame_num_value_allowed_flag},
      {"pic_width_in_mbs_minus1", s.pic_width_in_mbs_minus1},
      {"pic_height_in_map_units_minus1", s.pic_height_in_map_units_minus1},
      {"frame_mbs_only_flag", s.frame_mbs_only_flag}, {"mb_adaptive_frame_field_flag", s.mb_adaptive_frame_field_flag},
      {"direct_8x8_inference_flag", s.direct_8x8_inference_flag}, {"frame_cropping_flag", s.frame_cropping_flag},
      {"frame_crop_left_offset", s.frame_crop_left_offset}, {"frame_crop_right_offset", s.frame_crop_right_offset},
      {"frame_crop_top_offset", s.frame_crop_top_offset}, {"frame_crop_bottom_offset", s.frame_crop_bottom_offset},
      {"vui_parameters_present_flag", s.vui_parameters_present_flag},
      {"aspect_ratio_info_present_flag", s.aspect_ratio_info_present_flag}, {"aspect_ratio_idc", s.aspect_ratio_idc},
      {"sar_width", s.sar_width}, {"sar_height", s.sar_height},
      {"overscan_info_present_flag", s.overscan_info_present_flag},
      {"overscan_appropriate_flag", s.overscan_appropriate_flag},
      {"video_signal_type_present_flag", s.video_signal_type_present_flag}, {"video_format", s.video_format},
      {"video_full_range_flag", s.video_full_range_flag},
      {"colour_description_present_flag", s.colour_description_present_flag},
      {"colour_primaries", s.colour_primaries}, {"transfer_characteristics", s.transfer_characteristics},
      {"matrix_coefficients", s.matrix_coefficients}, {"chroma_loc_info_present_flag", s.chroma_loc_info_present_flag},
      {"chroma_sample_loc_type_top_field", s.chroma_sample_loc_type_top_field},
      {"chroma_sample_loc_type_bottom_field", s.chroma_sample_loc_type_bottom_field},
      {"timing_info_present_flag", s.timing_info_present_flag}, {"num_units_in_tick", s.num_units_in_tick},
      {"time_scale", s.time_scale}, {"fixed_frame_rate_flag", s.fixed_frame_rate_flag},
      {"nal_hrd_parameters_present_flag", s.nal_hrd_parameters_present_flag},
      {"vcl_hrd_parameters_present_flag", s.vcl_hrd_parameters_present_flag},
      {"low_delay_hrd_flag", s.low_delay_hrd_flag}, {"pic_struct_present_flag", s.pic_struct_present_flag},
      {"bitstream_restriction_flag", s.bitstream_restriction_flag},
      {"motion_vectors_over_pic_boundaries_flag", s.motion_vectors_over_pic_boundaries_flag},
      {"max_bytes_per_pic_denom", s.max_bytes_per_pic_denom}, {"max_bits_per_mb_denom", s.max_bits_per_mb_denom},
      {"log2_max_mv_length_horizontal", s.log2_max_mv_length_horizontal},
      {"log2_max_mv_length_vertical", s.log2_max_mv_length_vertical},
      {"max_num_reorder_frames", s.max_num_reorder_frames}, {"max_dec_frame_buffering", s.max_dec_frame_buffering},
  };
  // The trace keeps the last of the two HRD records.
  const Fields hrd = HrdFields(s.vcl_hrd_parameters_present_flag ? s.vcl_hrd : s.nal_hrd);
  // With neither record present this takes nal_hrd, whose fields then have to equal the default of
  // 0. The two key sets do not overlap, so insert drops nothing.
  f.insert(hrd.begin(), hrd.end());
  return f;
}

Fields PpsFields(const H264HdrPictParSet& p) {
  return {{"nal_ref_idc", p.nal_ref_idc}, {"nal_unit_type", p.nal_unit_type},
          {"pic_parameter_set_id", p.pic_parameter_set_id}, {"seq_parameter_set_id", p.seq_parameter_set_id},
          {"entropy_coding_mode_flag", p.entropy_coding_mode_flag},
          {"bottom_field_pic_order_in_frame_present_flag", p.bottom_field_pic_order_in_frame_present_flag},
          {"num_slice_groups_minus1", p.num_slice_groups_minus1}, {"slice_group_map_type", p.slice_group_map_type},
          {"slice_group_change_direction_flag", p.slice_group_change_direction_flag},
          {"slice_group_change_rate_minus1", p.slice_group_change_rate_minus1},
          {"pic_size_in_map_units_minus1", p.pic_size_in_map_units_minus1},
          {"num_ref_idx_l0_default_active_minus1", p.num_ref_idx_l0_default_active_minus1},
          {"num_ref_idx_l1_default_active_minus1", p.num_ref_idx_l1_default_active_minus1},
          {"weighted_pred_flag", p.weighted_pred_flag}, {"weighted_bipred_idc", p.weighted_bipred_idc},
          {"pic_init_qp_minus26", p.pic_init_qp_minus26}, {"pic_init_qs_minus26", p.pic_init_qs_minus26},
          {"chroma_qp_index_offset", p.chroma_qp_index_offset},
          {"deblocking_filter_control_present_flag", p.deblocking_filter_control_present_flag},
          {"constrained_intra_pred_flag", p.constrained_intra_pred_flag},
          {"redundant_pic_cnt_present_flag", p.redundant_pic_cnt_present_flag}};
}

// The slice fields the access-unit parser reads.
auto PictureIdentity(const H264HdrSlice& s) {
  // A tuple lets one EXPECT_EQ compare the short and the full parse. A field that picture
  // detection starts to depend on has to be added here and be read under
  // SliceExtent::kPictureFields as well.
  return std::make_tuple(s.nal_ref_idc, s.nal_unit_type, s.first_mb_in_slice, s.slice_type, s.pic_parameter_set_id,
                         s.frame_num, s.field_pic_flag, s.bottom_field_flag, s.idr_pic_id, s.pic_order_cnt_lsb,
                         s.delta_pic_order_cnt_bottom, s.delta_pic_order_cnt[0], s.delta_pic_order_cnt[1],
                         s.has_mmco5);
}

Fields SliceFields(const H264HdrSlice& s) {
  return {{"nal_ref_idc", s.nal_ref_idc}, {"nal_unit_type", s.nal_unit_type},
          {"first_mb_in_slice", s.first_mb_in_slice}, {"slice_type", s.slice_type},
          {"pic_parameter_set_id", s.pic_parameter_set_id}, {"colour_plane_id", s.colour_plane_id},
          {"frame_num", s.frame_num}, {"field_pic_flag", s.field_pic_flag}, {"bottom_field_flag", s.bottom_field_flag},
          {"idr_pic_id", s.idr_pic_id}, {"pic_order_cnt_lsb", s.pic_order_cnt_lsb},
          {"delta_pic_order_cnt_bottom", s.delta_pic_order_cnt_bottom},
          {"delta_pic_order_cnt[0]", s.delta_pic_order_cnt[0]}, {"delta_pic_order_cnt[1]", s.delta_pic_order_cnt[1]},
          {"redundant_pic_cnt", s.redundant_pic_cnt}, {"direct_spatial_mv_pred_flag", s.direct_spatial_mv_pred_flag},
          {"num_ref_idx_active_override_flag", s.num_ref_idx_active_override_flag},
          {"num_ref_idx_l0_active_minus1", s.num_ref_idx_l0_active_minus1},
          {"num_ref_idx_l1_active_minus1", s.num_ref_idx_l1_active_minus1},
          {"ref_pic_list_modification_flag_l0", s.ref_pic_list_modification_flag_l0},
          {"modification_of_pic_nums_idc", s.modification_of_pic_nums_idc},
          {"abs_diff_pic_num_minus1", s.abs_diff_pic_num_minus1}, {"long_term_pic_num", s.long_term_pic_num},
          {"ref_pic_list_modification_flag_l1", s.ref_pic_list_modification_flag_l1},
          {"luma_log2_weight_denom", s.luma_log2_weight_denom},
          {"chroma_log2_weight_denom", s.chroma_log2_weight_denom},
          {"no_output_of_prior_pics_flag", s.no_output_of_prior_pics_flag},
          {"long_term_reference_flag", s.long_term_reference_flag},
          {"adaptive_ref_pic_marking_mode_flag", s.adaptive_ref_pic_marking_mode_flag},
          {"cabac_init_idc", s.cabac_init_idc}, {"slice_qp_delta", s.slice_qp_delta},
          {"sp_for_switch_flag", s.sp_for_switch_flag}, {"slice_qs_delta", s.slice_qs_delta},
          {"disable_deblocking_filter_idc", s.disable_deblocking_filter_idc},
          {"slice_alpha_c0_offset_div2", s.slice_alpha_c0_offset_div2},
          {"slice_beta_offset_div2", s.slice_beta_offset_div2}};
}

Fields SeiFields(const H264HdrSEI& s) {
  Fields f;
  // Fields are added only for messages that are present, so absent ones are not held to the
  // default of 0. A message the reader missed shows up in the comparison of payloadTypes.
  if (s.recoveryPoint.present) {
    f["recovery_frame_cnt"] = s.recoveryPoint.recovery_frame_cnt;
    f["exact_match_flag"] = s.recoveryPoint.exact_match_flag;
    f["broken_link_flag"] = s.recoveryPoint.broken_link_flag;
    f["changing_slice_group_idc"] = s.recoveryPoint.changing_slice_group_idc;
  }
  if (s.picTiming.present) {
    f["cpb_removal_delay"] = s.picTiming.cpb_removal_delay;
    f["dpb_output_delay"] = s.picTiming.dpb_output_delay;
    f["pic_struct"] = s.picTiming.pic_struct;
    for (int i = 0; i < s.picTiming.NumClockTS; ++i) {
      f["clock_timestamp_flag[" + std::to_string(i) + "]"] = s.picTiming.clock[i].clock_timestamp_flag;
    }
  }
  if (s.bufferingPeriod.present) {
    const H264BufferingPeriod& bp = s.bufferingPeriod;
    // The trace uses the same names for the NAL and the VCL delays, and the VCL ones come later in
    // the message, so they are the values left in the trace when there are any.
    const bool vcl = bp.vclCount > 0;
    f["seq_parameter_set_id"] = bp.seq_parameter_set_id;
    f["initial_cpb_removal_delay[0]"] = vcl ? bp.vcl_initial_cpb_removal_delay[0] : bp.nal_initial_cpb_removal_delay[0];
    f["initial_cpb_removal_delay_offset[0]"] =
        vcl ? bp.vcl_initial_cpb_removal_delay_offset[0] : bp.nal_initial_cpb_removal_delay_offset[0];
  }
  return f;
}

// Traced fields must match; fields the trace lacks hold their default unless listed as
// taken from elsewhere (slice reference counts default to the picture parameter set's).
size_t CompareFields(const Fields& ours, const TracedUnit& traced, const std::set<std::string>& inherited,
                     const std::string& where) {
  // Counts the names found in the trace. The test sums these counts, because names that match
  // nothing would otherwise pass wherever the value is 0.
  size_t compared = 0;
  for (const auto& [name, value] : ours) {
    const auto it = traced.fields.find(name);
    if (it != traced.fields.end()) {
      ++compared;
      // These two members are compared by their low eight bits, so a traced 300 is expected as 300
      // & 0xFF = 44.
      const bool lowByte = name == "abs_diff_pic_num_minus1" || name == "long_term_pic_num";
      EXPECT_EQ(value, lowByte ? (it->second & 0xFF) : it->second) << where << " " << name;
    } else if (!inherited.count(name)) {
      // A set that does not code chroma_format_idc means 4:2:0, which is 1; the other fields
      // default to 0.
      const int64_t expected = name == "chroma_format_idc" ? 1 : 0;
      EXPECT_EQ(value, expected) << where << " " << name << " (not in the trace)";
    }
  }
  return compared;
}

std::vector<std::string> TracedFixtures() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(MP4MUX_FIXTURES_DIR)) {
    const std::string path = entry.path().string();
    // The trace of a.264 is a.264.trace beside it. Streams without one are passed over.
    if (entry.path().extension() == ".264" && std::filesystem::exists(path + ".trace")) names.push_back(path);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(H264TraceTest, ReadersMatchFfmpegTrace) {
  const std::vector<std::string> fixtures = TracedFixtures();
  // Guards against a fixture directory without traced streams, with which the loop below would
  // pass without checking anything.
  ASSERT_GE(fixtures.size(), 4u);
  for (const std::string& path : fixtures) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> stream = ReadFile(path);
    const std::vector<TracedUnit> traced = ReadTrace(path + ".trace");
    const std::vector<size_t> starts = NalStarts(stream);
    // Units are matched by index from here on, so a difference in number has to stop the test
    // before traced[i] is used.
    ASSERT_EQ(starts.size(), traced.size());
    SeqParSetMap spsMap;
    PictParSetMap ppsMap;
    // The set parsed last, whatever its id. SEI messages and IsNewPicture are read against it,
    // while slices get the maps to look theirs up.
    H264HdrSeqParSet activeSps;
    H264HdrSlice previous;
    size_t slices = 0;
    size_t compared = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
      const uint8_t* p = stream.data() + starts[i];
      // The size runs to the end of the stream, not of the unit, so each reader has to find the
      // next start code by itself.
      const int32_t size = static_cast<int32_t>(stream.size() - starts[i]);
      const TracedUnit& unit = traced[i];
      const std::string where = "unit " + std::to_string(i) + " " + unit.kind;
      if (unit.kind == "Sequence Parameter Set") {
        H264HdrSeqParSet sps;
        ASSERT_TRUE(sps.Parse(p, size)) << where;
        compared += CompareFields(SpsFields(sps), unit, {}, where);
        // Two ticks make a frame and durations count 100 ns units, hence 20000000: 1 tick at 50
        // per second gives 400000. The flag keeps sets without timing away from at(), which throws
        // for a missing name.
        if (sps.timing_info_present_flag) {
          EXPECT_EQ(sps.GetFrameDuration(), 20000000ll * unit.fields.at("num_units_in_tick") /
                                                unit.fields.at("time_scale"));
        }
        // Later units depend on this order: a slice finds its sets only if they were stored before
        // it, and a repeated id replaces the older set.
        spsMap[static_cast<uint16_t>(sps.seq_parameter_set_id)] = sps;
        activeSps = sps;
      } else if (unit.kind == "Picture Parameter Set") {
        H264HdrPictParSet pps;
        ASSERT_TRUE(pps.Parse(p, size)) << where;
        compared += CompareFields(PpsFields(pps), unit, {}, where);
        ppsMap[static_cast<uint16_t>(pps.pic_parameter_set_id)] = pps;
      } else if (unit.kind == "Slice Header") {
        H264HdrSlice slice;
        ASSERT_TRUE(slice.Parse(p, size, spsMap, ppsMap)) << where;
        // Without an override these counts come from the picture parameter set, so they may be
        // nonzero although the slice does not code them.
        compared += CompareFields(SliceFields(slice), unit,
                      {"num_ref_idx_l0_active_minus1", "num_ref_idx_l1_active_minus1"}, where);
        EXPECT_EQ(slice.has_mmco5, unit.mmco5 ? 1 : 0) << where;
        // Reading only what tells pictures apart gives the same picture and memory resets.
        H264HdrSlice brief;
        ASSERT_TRUE(brief.Parse(p, size, spsMap, ppsMap, SliceExtent::kPictureFields)) << where;
        EXPECT_EQ(PictureIdentity(brief), PictureIdentity(slice)) << where;
        // Expects each packet to hold one picture: its first slice has to be reported as new and
        // the others as continuing. For the first slice, previous is still a default object.
        EXPECT_EQ(H264StateSlices::IsNewPicture(previous, slice, activeSps), unit.firstInPacket) << where;
        previous = slice;
        ++slices;
      } else if (unit.kind == "Supplemental Enhancement Information") {
        H264HdrSEI sei;
        ASSERT_TRUE(sei.Parse(p, size, &activeSps)) << where;
        EXPECT_TRUE(sei.IsValid()) << where;
        // Both lists are in stream order, so a skipped, extra or misplaced message fails here.
        EXPECT_EQ(sei.payloadTypes, unit.seiTypes) << where;
        compared += CompareFields(SeiFields(sei), unit, {}, where);
      } else if (unit.kind == "Access Unit Delimiter") {
        H264HdrAccessUD aud;
        EXPECT_TRUE(aud.Parse(p, size)) << where;
      }
    }
    EXPECT_GT(slices, 0u);
    // SliceFields alone lists over 30 names, so ten matches per slice is a low bar that mainly
    // fails when the names no longer agree with the trace.
    EXPECT_GT(compared, 10 * slices);
  }
}

}  // namespace
