/*
 * Parses a sequence parameter set from its NAL unit into fields and derives a frame period from
 * them. Parse clears the object, checks the NAL type and hands the payload to ParseBody, which
 * runs the chroma, picture order count and VUI parsers on one shared reader. The syntax carries no
 * field offsets, so each value read fixes where the next one starts and the steps can't be
 * reordered. Failures travel up as a HeaderState; fields read before a failure stay filled, so
 * they count only while IsValid() holds.
 */
#include "spl/h264/sps.h"

namespace SPL_H264 {

using SPL::BitstreamReader;
using SPL::HeaderState;

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000;  // of 100-ns durations

// Frame zig-zag scans with row and column exchanged: entry j is the list index of scan
// position j.
constexpr uint8_t kScan4x4[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};
constexpr uint8_t kScan8x8[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};

// With the implied 4 added, frame_num is at most 32 bits wide.
constexpr uint32_t kMaxLog2MaxFrameNumMinus4 = 28;
constexpr uint32_t kMaxLog2MaxPocLsbMinus4 = 12;
constexpr uint32_t kMaxSpsId = 31;
// Admits sample depths of 8 to 12 bits.
constexpr uint32_t kMaxBitDepthMinus8 = 4;

// Profiles whose SPS carries the chroma format, bit depth and scaling fields. A wrong answer here
// would shift all the fields after them.
bool IsHighProfile(uint32_t profile) {
  switch (profile) {
    case 100: case 110: case 122: case 144: case 244: case 44: case 83: case 86: case 118: case 128:
      return true;
    default:
      return false;
  }
}

bool IsMultiviewProfile(uint32_t profile) { return profile == 118 || profile == 128; }

// Reads one scaling list into list[]; sets useDefault. Invalid for a delta outside -128..127.
HeaderState ReadScalingList(BitstreamReader& r, uint16_t* list, const uint8_t* scan, uint32_t size,
                            uint8_t& useDefault) {
  // The first delta is applied to 8: a delta of 8 gives (8 + 8 + 256) % 256 = 16.
  int32_t last = 8;
  int32_t next = 8;
  useDefault = 0;
  for (uint32_t j = 0; j < size; ++j) {
    const uint32_t idx = scan[j];
    if (next != 0) {
      const int32_t delta = r.ReadSE();
      if (r.Failed()) return ReaderState(r);
      if (delta < -128 || delta > 127) return HeaderState::kInvalid;
      // Adding 256 keeps the dividend positive: last 8 and delta -10 give 254, not -2.
      next = (last + delta + 256) % 256;
      // A zero at the first position selects the default matrix; a later zero just ends the
      // deltas.
      useDefault = idx == 0 && next == 0;
    }
    // Once next is 0 it stays 0: no more deltas are read and the last nonzero value fills the
    // rest. After 16, 20 and a zero, the remaining entries are all 20.
    if (next != 0) last = next;
    list[idx] = static_cast<uint16_t>(last);
  }
  return HeaderState::kValid;
}

HeaderState ReadHrd(BitstreamReader& r, H264HrdParameters& out) {
  // Filled locally and copied at the end, so a failure leaves out unchanged.
  H264HrdParameters hrd;
  const uint32_t cpbCountMinus1 = r.ReadUE();
  if (r.Failed()) return ReaderState(r);
  // Has to precede the loop, because the count indexes arrays of 32 entries; 31 is the largest
  // value accepted.
  if (cpbCountMinus1 >= H264HrdParameters::kMaxCpb) return HeaderState::kInvalid;
  hrd.cpb_cnt_minus1 = cpbCountMinus1;
  hrd.bit_rate_scale = r.GetBits(4);
  hrd.cpb_size_scale = r.GetBits(4);
  for (uint32_t i = 0; i <= cpbCountMinus1 && !r.Failed(); ++i) {
    hrd.bit_rate_value_minus1[i] = r.ReadUE();
    hrd.cpb_size_value_minus1[i] = r.ReadUE();
    hrd.cbr_flag[i] = static_cast<uint8_t>(r.GetBit());
  }
  hrd.initial_cpb_removal_delay_length_minus1 = r.GetBits(5);
  hrd.cpb_removal_delay_length_minus1 = r.GetBits(5);
  hrd.dpb_output_delay_length_minus1 = r.GetBits(5);
  hrd.time_offset_length = r.GetBits(5);
  const HeaderState state = ReaderState(r);
  if (state == HeaderState::kValid) out = hrd;
  return state;
}

}  // namespace

void H264HdrSeqParSet::Reset() {
  BaseHeaderSimple::Reset();
  // Assigning a fresh fields part returns the NAL header and SPS fields to their default
  // initializers and leaves expectedType_ alone.
  static_cast<H264SeqParSetFields&>(*this) = H264SeqParSetFields();
}

// Copies the state flags and the fields but not expectedType_, so a plain SPS object that took
// over a subset set still parses plain SPS units afterwards.
void H264HdrSeqParSet::AssignParsed(const H264HdrSeqParSet& other) {
  BaseHeaderSimple::operator=(other);
  H264SeqParSetFields::operator=(other);
}

bool H264HdrSeqParSet::Parse(const uint8_t* data, int32_t size) {
  Reset();
  HeaderState state = ReadNalHeader(data, size, *this);
  // A wrong NAL type is invalid, not short of data, since more bytes wouldn't change it. A state
  // other than valid from the NAL header is passed on as it is.
  if (state == HeaderState::kValid && nal_unit_type != expectedType_) state = HeaderState::kInvalid;
  if (state != HeaderState::kValid) return SetState(state);
  BitstreamReader r(true);
  AttachPayload(r, data, size, *this);
  return SetState(ParseBody(r));
}

HeaderState H264HdrSeqParSet::ParseBody(BitstreamReader& r) {
  // A NAL header with no payload behind it counts as truncated, not as malformed.
  if (r.BitsLeft() == 0) return HeaderState::kNeedsMoreData;
  profile_idc = static_cast<uint8_t>(r.GetBits(8));
  uint8_t* const constraintFlags[] = {&constraint_set0_flag, &constraint_set1_flag, &constraint_set2_flag,
                                      &constraint_set3_flag, &constraint_set4_flag, &constraint_set5_flag};
  for (uint8_t* flag : constraintFlags) *flag = static_cast<uint8_t>(r.GetBit());
  reserved_zero_2bits = static_cast<uint8_t>(r.GetBits(2));
  // Decoders ignore reserved_zero_2bits, so a stream with them set is still accepted.
  if (r.Failed()) return ReaderState(r);

  level_idc = static_cast<uint8_t>(r.GetBits(8));
  seq_parameter_set_id = r.ReadUE();
  if (r.Failed()) return ReaderState(r);
  if (seq_parameter_set_id > kMaxSpsId) return HeaderState::kInvalid;

  // Depends on profile_idc, read above, to know whether these fields are present at all.
  HeaderState state = ParseChromaAndScaling(r);
  if (state != HeaderState::kValid) return state;

  const uint32_t log2MaxFrameNumMinus4 = r.ReadUE();
  // Too large a value is clamped, not refused: 40 is stored as 28. A failed read is caught by the
  // first check in ParsePicOrderCount.
  log2_max_frame_num_minus4 =
      log2MaxFrameNumMinus4 > kMaxLog2MaxFrameNumMinus4 ? kMaxLog2MaxFrameNumMinus4 : log2MaxFrameNumMinus4;
  state = ParsePicOrderCount(r);
  if (state != HeaderState::kValid) return state;

  max_num_ref_frames = r.ReadUE();
  gaps_in_frame_num_value_allowed_flag = static_cast<uint8_t>(r.GetBit());
  pic_width_in_mbs_minus1 = r.ReadUE();
  pic_height_in_map_units_minus1 = r.ReadUE();
  frame_mbs_only_flag = static_cast<uint8_t>(r.GetBit());
  // Present just when the set allows field coding; otherwise the flag keeps its 0.
  if (!frame_mbs_only_flag) mb_adaptive_frame_field_flag = static_cast<uint8_t>(r.GetBit());
  direct_8x8_inference_flag = static_cast<uint8_t>(r.GetBit());
  frame_cropping_flag = static_cast<uint8_t>(r.GetBit());
  if (frame_cropping_flag) {
    frame_crop_left_offset = r.ReadUE();
    frame_crop_right_offset = r.ReadUE();
    frame_crop_top_offset = r.ReadUE();
    frame_crop_bottom_offset = r.ReadUE();
  }
  vui_parameters_present_flag = static_cast<uint8_t>(r.GetBit());
  // Settles the whole run of reads above before a flag taken from a failed read could steer the
  // parse into the VUI.
  if (r.Failed()) return ReaderState(r);
  if (vui_parameters_present_flag) {
    state = ParseVui(r);
    if (state != HeaderState::kValid) return state;
  }

  if (IsMultiviewProfile(profile_idc)) {
    // The multiview extension opens with a bit that must be 1. Reading stops after the view count.
    const uint32_t bitEqualToOne = r.GetBit();
    if (r.Failed()) return ReaderState(r);
    if (bitEqualToOne != 1) return HeaderState::kInvalid;
    num_views_minus1 = r.ReadUE();
  }
  return ReaderState(r);
}

HeaderState H264HdrSeqParSet::ParseChromaAndScaling(BitstreamReader& r) {
  // Other profiles carry none of these fields, so the defaults stand: 4:2:0, 8 bits, no scaling
  // matrix.
  if (!IsHighProfile(profile_idc)) return HeaderState::kValid;
  chroma_format_idc = r.ReadUE();
  if (chroma_format_idc == 3) separate_colour_plane_flag = static_cast<uint8_t>(r.GetBit());
  bit_depth_luma_minus8 = r.ReadUE();
  bit_depth_chroma_minus8 = r.ReadUE();
  qpprime_y_zero_transform_bypass_flag = static_cast<uint8_t>(r.GetBit());
  seq_scaling_matrix_present_flag = static_cast<uint8_t>(r.GetBit());
  if (r.Failed()) return ReaderState(r);
  if (chroma_format_idc > 3 || bit_depth_luma_minus8 > kMaxBitDepthMinus8 ||
      bit_depth_chroma_minus8 > kMaxBitDepthMinus8) {
    return HeaderState::kInvalid;
  }
  if (!seq_scaling_matrix_present_flag) return HeaderState::kValid;
  // Six 4x4 lists come first, then two 8x8 lists, or six for 4:4:4. List 7 lands in
  // scaling_list_8x8[1].
  const uint32_t lists = chroma_format_idc == 3 ? 12 : 8;
  for (uint32_t i = 0; i < lists; ++i) {
    seq_scaling_list_present_flag[i] = static_cast<uint8_t>(r.GetBit());
    if (r.Failed()) return ReaderState(r);
    // An absent list stays all zero and no fall-back is filled in, so users of the lists must look
    // at the present flag.
    if (!seq_scaling_list_present_flag[i]) continue;
    const HeaderState state =
        i < 6 ? ReadScalingList(r, scaling_list_4x4[i], kScan4x4, 16, use_default_scaling_matrix_4x4_flag[i])
              : ReadScalingList(r, scaling_list_8x8[i - 6], kScan8x8, 64, use_default_scaling_matrix_8x8_flag[i - 6]);
    if (state != HeaderState::kValid) return state;
  }
  return HeaderState::kValid;
}

HeaderState H264HdrSeqParSet::ParsePicOrderCount(BitstreamReader& r) {
  const uint32_t pocType = r.ReadUE();
  if (r.Failed()) return ReaderState(r);
  // Tested at full width: narrowed to uint8_t first, 256 would become 0 and pass.
  if (pocType > 2) return HeaderState::kInvalid;
  pic_order_cnt_type = static_cast<uint8_t>(pocType);
  // Type 2 has no further fields, so it falls through both branches.
  if (pocType == 0) {
    log2_max_pic_order_cnt_lsb_minus4 = r.ReadUE();
    if (r.Failed()) return ReaderState(r);
    if (log2_max_pic_order_cnt_lsb_minus4 > kMaxLog2MaxPocLsbMinus4) return HeaderState::kInvalid;
  } else if (pocType == 1) {
    delta_pic_order_always_zero_flag = static_cast<uint8_t>(r.GetBit());
    offset_for_non_ref_pic = r.ReadSE();
    offset_for_top_to_bottom_field = r.ReadSE();
    num_ref_frames_in_pic_order_cnt_cycle = r.ReadUE();
    if (r.Failed()) return ReaderState(r);
    // Keeps the loop index inside offset_for_ref_frame; 255 is the largest count accepted.
    if (num_ref_frames_in_pic_order_cnt_cycle >= kMaxRefFramesInPocCycle) return HeaderState::kInvalid;
    for (uint32_t i = 0; i < num_ref_frames_in_pic_order_cnt_cycle && !r.Failed(); ++i) {
      offset_for_ref_frame[i] = r.ReadSE();
    }
  }
  return ReaderState(r);
}

// Reads the optional groups, each behind its own flag; an absent group keeps its defaults. Reads
// run on unchecked up to ReadHrd or the final ReaderState call, which relies on the reader
// remembering an earlier failure.
HeaderState H264HdrSeqParSet::ParseVui(BitstreamReader& r) {
  aspect_ratio_info_present_flag = static_cast<uint8_t>(r.GetBit());
  if (aspect_ratio_info_present_flag) {
    aspect_ratio_idc = r.GetBits(8);
    // 255 announces an explicit width and height; other codes leave both at 0.
    if (aspect_ratio_idc == 255) {
      sar_width = r.GetBits(16);
      sar_height = r.GetBits(16);
    }
  }
  overscan_info_present_flag = static_cast<uint8_t>(r.GetBit());
  if (overscan_info_present_flag) overscan_appropriate_flag = static_cast<uint8_t>(r.GetBit());
  video_signal_type_present_flag = static_cast<uint8_t>(r.GetBit());
  if (video_signal_type_present_flag) {
    video_format = r.GetBits(3);
    video_full_range_flag = static_cast<uint8_t>(r.GetBit());
    colour_description_present_flag = static_cast<uint8_t>(r.GetBit());
    if (colour_description_present_flag) {
      colour_primaries = r.GetBits(8);
      transfer_characteristics = r.GetBits(8);
      matrix_coefficients = r.GetBits(8);
    }
  }
  chroma_loc_info_present_flag = static_cast<uint8_t>(r.GetBit());
  if (chroma_loc_info_present_flag) {
    chroma_sample_loc_type_top_field = r.ReadUE();
    chroma_sample_loc_type_bottom_field = r.ReadUE();
  }
  timing_info_present_flag = static_cast<uint8_t>(r.GetBit());
  if (timing_info_present_flag) {
    num_units_in_tick = r.GetBits(32);
    time_scale = r.GetBits(32);
    fixed_frame_rate_flag = static_cast<uint8_t>(r.GetBit());
  }
  nal_hrd_parameters_present_flag = static_cast<uint8_t>(r.GetBit());
  if (nal_hrd_parameters_present_flag) {
    const HeaderState state = ReadHrd(r, nal_hrd);
    if (state != HeaderState::kValid) return state;
  }
  vcl_hrd_parameters_present_flag = static_cast<uint8_t>(r.GetBit());
  if (vcl_hrd_parameters_present_flag) {
    const HeaderState state = ReadHrd(r, vcl_hrd);
    if (state != HeaderState::kValid) return state;
  }
  // One flag serves both HRD blocks and is present when at least one of them is.
  if (nal_hrd_parameters_present_flag || vcl_hrd_parameters_present_flag) {
    low_delay_hrd_flag = static_cast<uint8_t>(r.GetBit());
  }
  pic_struct_present_flag = static_cast<uint8_t>(r.GetBit());
  bitstream_restriction_flag = static_cast<uint8_t>(r.GetBit());
  if (bitstream_restriction_flag) {
    motion_vectors_over_pic_boundaries_flag = static_cast<uint8_t>(r.GetBit());
    max_bytes_per_pic_denom = r.ReadUE();
    max_bits_per_mb_denom = r.ReadUE();
    log2_max_mv_length_horizontal = r.ReadUE();
    log2_max_mv_length_vertical = r.ReadUE();
    max_num_reorder_frames = r.ReadUE();
    max_dec_frame_buffering = r.ReadUE();
  }
  return ReaderState(r);
}

// Prefers the VUI timing and falls back on the picture height. 1001 units at a time scale of 60000
// return 2002 / 60000 s, about 29.97 frames per second, as an exact fraction.
H264HdrSeqParSet::FramePeriod H264HdrSeqParSet::GetFramePeriod() const {
  const FramePeriod fallback{kDefaultFrameDuration, kUnitsPerSecond};
  if (!IsValid()) return fallback;
  if (vui_parameters_present_flag && timing_info_present_flag && num_units_in_tick != 0 && time_scale != 0) {
    // Widened because ticks * 2 * kUnitsPerSecond passes 32 bits from 215 ticks on.
    const uint64_t ticks = num_units_in_tick;
    const uint64_t scale = time_scale;
    // Periods over 20 s, or under one 100-ns unit, are not usable.
    if (20 * scale < ticks || ticks * 2 * kUnitsPerSecond < scale) return fallback;
    return FramePeriod{ticks * 2, scale};
  }
  // The cast comes before the + 1, so the largest field value can't wrap to 0. This is the coded
  // height; cropping is ignored.
  uint64_t height = (static_cast<uint64_t>(pic_height_in_map_units_minus1) + 1) * 16;
  // A map unit then covers two macroblock rows: a field value of 17 gives 18 * 16 * 2 = 576.
  if (!frame_mbs_only_flag) height *= 2;
  // 576 and 288 lines are taken as 25 frames per second, 40 ms each.
  return height == 576 || height == 288 ? FramePeriod{400000, kUnitsPerSecond} : fallback;
}

int32_t H264HdrSeqParSet::GetFrameDuration() const {
  const FramePeriod period = GetFramePeriod();
  // scale is nonzero on each path of GetFramePeriod, and its period limits keep the quotient
  // within int32_t. 2002 / 60000 s gives 333666.
  return static_cast<int32_t>(period.ticks * kUnitsPerSecond / period.scale);
}

}  // namespace SPL_H264
