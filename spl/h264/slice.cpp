/*
 * Parses an H.264 slice header far enough to tell pictures apart and, if asked, on to the
 * deblocking fields. Parse resets the object, lets ParseNalPart check the unit type and attach the
 * reader, and then has ParseBody find the picture parameter set by the slice's id and the sequence
 * parameter set through it. These two sets decide which elements are present and how wide they
 * are, so they must be in the maps before the slice is parsed. The helpers for list modification,
 * weights and reference marking continue on the same reader, each starting where the last one
 * stopped. Their loops are bounded by the active reference counts or a fixed limit.
 */
#include "spl/h264/slice.h"

namespace SPL_H264 {

using SPL::BitstreamReader;
using SPL::HeaderState;

namespace {

// Types 5 to 9 repeat 0 to 4 and add that all slices of the picture share the type, which is why
// the tests below list values in pairs.
constexpr uint32_t kMaxSliceType = 9;
constexpr uint32_t kEndOfModifications = 3;
// Equal to the end marker: outside multiview slices, nothing above it is defined.
constexpr uint32_t kMaxModificationIdc = 3;
constexpr uint32_t kMaxModificationIdcMvc = 5;
constexpr uint32_t kMaxMmco = 6;
// Most reference marking operations one slice can carry: two for each field of a full
// decoded picture buffer (16 frames, 32 fields), and operations 4 and 6.
constexpr uint32_t kMaxMmcoPerSlice = 66;
// Loops over list entries stop short of the end of the data: a slice header is always
// followed by slice data.
constexpr int32_t kMinBitsPerEntry = 4;
// Copied over the fields on each reset: a copy from memory is cheaper than building the
// defaults anew for every slice.
constexpr H264SliceFields kUnsetFields{};

}  // namespace

void H264HdrSlice::Reset() {
  BaseHeaderSimple::Reset();
  static_cast<H264SliceFields&>(*this) = kUnsetFields;
}

// Type 20 units serve for IDR and other slices alike, so their own flag decides. ParseNalPart must
// have read it before ParseBody asks, since the answer decides whether idr_pic_id is present.
bool H264HdrSlice::IsIDR() const {
  return nal_unit_type == kNalIdrSlice || (nal_unit_type == kNalSliceExtension && non_idr_flag == 0);
}

// A header that has just been reset has slice_type 0 and so counts as P; ask after a successful
// parse.
bool H264HdrSlice::IsPSlice() const {
  return slice_type == 0 || slice_type == 3 || slice_type == 5 || slice_type == 8;
}

bool H264HdrSlice::IsBSlice() const { return slice_type == 1 || slice_type == 6; }

bool H264HdrSlice::IsISlice() const {
  return slice_type == 2 || slice_type == 4 || slice_type == 7 || slice_type == 9;
}

bool H264HdrSlice::Parse(const uint8_t* data, int32_t size, const SeqParSetMap& spsMap,
                         const PictParSetMap& ppsMap, SliceExtent extent) {
  Reset();
  BitstreamReader r(true);
  HeaderState state = ParseNalPart(data, size, r);
  if (state == HeaderState::kValid) state = ParseBody(r, spsMap, ppsMap, extent);
  // Recorded for failed parses too. It is not one of the H264SliceFields, so the reset above does
  // not touch it.
  unreadBits = r.BitsLeft();
  return SetState(state);
}

HeaderState H264HdrSlice::ParseNalPart(const uint8_t* data, int32_t size, BitstreamReader& r) {
  const HeaderState state = ReadNalHeader(data, size, *this);
  if (state != HeaderState::kValid) return state;
  if (nal_unit_type != kNalSlice && nal_unit_type != kNalIdrSlice && nal_unit_type != kNalSliceExtension) {
    return HeaderState::kInvalid;
  }
  // The reader is attached for extension units as well, whose three extra header bytes are then
  // read as its first bits.
  AttachPayload(r, data, size, *this);
  if (nal_unit_type != kNalSliceExtension) return HeaderState::kValid;
  // Multiview NAL header extension.
  svc_extension_flag = static_cast<uint8_t>(r.GetBit());
  if (r.Failed()) return ReaderState(r);
  // A set flag announces the scalable extension, which has a different layout from the multiview
  // fields read below.
  if (svc_extension_flag) return HeaderState::kInvalid;
  // After the flag above, 1 + 6 + 10 + 6 = 23 bits remain, so the extension fills exactly three
  // bytes and the slice header proper starts on a byte boundary.
  non_idr_flag = static_cast<uint8_t>(r.GetBit());
  r.SkipBits(6);  // priority_id
  view_id = static_cast<uint16_t>(r.GetBits(10));
  r.SkipBits(6);  // temporal_id, anchor_pic_flag, inter_view_flag, reserved_one_bit
  return ReaderState(r);
}

HeaderState H264HdrSlice::ParseBody(BitstreamReader& r, const SeqParSetMap& spsMap, const PictParSetMap& ppsMap,
                                     SliceExtent extent) {
  first_mb_in_slice = r.ReadUE();
  const uint32_t sliceType = r.ReadUE();
  // The reader is checked before the value is judged, so that a cut-off code is not mistaken for a
  // bad slice type.
  if (r.Failed()) return ReaderState(r);
  if (sliceType > kMaxSliceType) return HeaderState::kInvalid;
  slice_type = static_cast<uint8_t>(sliceType);

  pic_parameter_set_id = r.ReadUE();
  if (r.Failed()) return ReaderState(r);
  const auto ppsIt = ppsMap.find(static_cast<uint16_t>(pic_parameter_set_id));
  // The map key has 16 bits but the id read has 32. An id of 65537 would find set 1, and comparing
  // the full id rejects it.
  if (ppsIt == ppsMap.end() || ppsIt->second.pic_parameter_set_id != pic_parameter_set_id) {
    return HeaderState::kInvalid;
  }
  const H264HdrPictParSet& pps = ppsIt->second;
  const auto spsIt = spsMap.find(static_cast<uint16_t>(pps.seq_parameter_set_id));
  if (spsIt == spsMap.end() || spsIt->second.seq_parameter_set_id != pps.seq_parameter_set_id) {
    return HeaderState::kInvalid;
  }
  const H264HdrSeqParSet& sps = spsIt->second;

  if (sps.separate_colour_plane_flag) colour_plane_id = static_cast<uint8_t>(r.GetBits(2));
  // The width is stored less 4, so a stored 0 means a 4-bit frame_num. A wrong sequence parameter
  // set would shift every element after this one.
  frame_num = r.GetBits(sps.log2_max_frame_num_minus4 + 4);
  if (!sps.frame_mbs_only_flag) {
    field_pic_flag = static_cast<uint8_t>(r.GetBit());
    if (field_pic_flag) bottom_field_flag = static_cast<uint8_t>(r.GetBit());
  }
  if (IsIDR()) idr_pic_id = r.ReadUE();
  // The bottom field offset is coded for whole frames; a field picture has its own order count.
  const bool bottomFieldPocPresent = pps.bottom_field_pic_order_in_frame_present_flag && !field_pic_flag;
  // Type 2 derives the order from frame_num and has no element here.
  if (sps.pic_order_cnt_type == 0) {
    pic_order_cnt_lsb = r.GetBits(sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    if (bottomFieldPocPresent) delta_pic_order_cnt_bottom = r.ReadSE();
  } else if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
    delta_pic_order_cnt[0] = r.ReadSE();
    if (bottomFieldPocPresent) delta_pic_order_cnt[1] = r.ReadSE();
  }
  const bool pictureFieldsOnly = extent == SliceExtent::kPictureFields;
  // A non-reference slice has no marking operations, so there is nothing further to collect for
  // this extent.
  if (pictureFieldsOnly && nal_ref_idc == 0) return ReaderState(r);
  if (pps.redundant_pic_cnt_present_flag) redundant_pic_cnt = r.ReadUE();
  if (IsBSlice()) direct_spatial_mv_pred_flag = static_cast<uint8_t>(r.GetBit());

  // The defaults are set for every slice type. In a P slice an override replaces the first count,
  // while the second keeps its default.
  num_ref_idx_l0_active_minus1 = pps.num_ref_idx_l0_default_active_minus1;
  num_ref_idx_l1_active_minus1 = pps.num_ref_idx_l1_default_active_minus1;
  if (IsPSlice() || IsBSlice()) {
    num_ref_idx_active_override_flag = static_cast<uint8_t>(r.GetBit());
    if (num_ref_idx_active_override_flag) {
      num_ref_idx_l0_active_minus1 = r.ReadUE();
      if (IsBSlice()) num_ref_idx_l1_active_minus1 = r.ReadUE();
    }
  }
  if (r.Failed()) return ReaderState(r);
  // Must come before the helpers below, which use these counts as loop limits: 31 allows at most
  // 32 entries per list.
  if (num_ref_idx_l0_active_minus1 > H264HdrPictParSet::kMaxRefIdxMinus1 ||
      num_ref_idx_l1_active_minus1 > H264HdrPictParSet::kMaxRefIdxMinus1) {
    return HeaderState::kInvalid;
  }

  HeaderState state = ParseRefPicListModification(r);
  if (state != HeaderState::kValid) return state;
  // For B slices only a value of 1 puts a table in the stream; 2 means weights derived from
  // picture distances.
  if ((pps.weighted_pred_flag && IsPSlice()) || (pps.weighted_bipred_idc == 1 && IsBSlice())) {
    state = SkipPredWeightTable(r, sps);
    if (state != HeaderState::kValid) return state;
  }
  // A nal_ref_idc of 0 marks a picture that is not used for reference, and its slices have no
  // marking syntax.
  if (nal_ref_idc != 0) {
    state = ParseDecRefPicMarking(r);
    if (state != HeaderState::kValid) return state;
  }
  if (pictureFieldsOnly) return HeaderState::kValid;
  if (pps.entropy_coding_mode_flag && !IsISlice()) cabac_init_idc = r.ReadUE();
  slice_qp_delta = r.ReadSE();
  const bool isSp = slice_type == 3 || slice_type == 8;
  const bool isSi = slice_type == 4 || slice_type == 9;
  if (isSp) sp_for_switch_flag = static_cast<uint8_t>(r.GetBit());
  // SP and SI slices have a second quantiser, so this delta follows the flag that SP alone has.
  if (isSp || isSi) slice_qs_delta = static_cast<int8_t>(r.ReadSE());
  if (pps.deblocking_filter_control_present_flag) {
    disable_deblocking_filter_idc = r.ReadUE();
    // A value of 1 turns the filter off, and the two offsets are then absent and stay 0.
    if (disable_deblocking_filter_idc != 1) {
      slice_alpha_c0_offset_div2 = r.ReadSE();
      slice_beta_offset_div2 = r.ReadSE();
    }
  }
  return ReaderState(r);
}

HeaderState H264HdrSlice::ParseRefPicListModification(BitstreamReader& r) {
  if (IsISlice()) return HeaderState::kValid;
  // Multiview slices may also refer to other views (idc 4 and 5).
  const uint32_t maxIdc = nal_unit_type == kNalSliceExtension ? kMaxModificationIdcMvc : kMaxModificationIdc;
  const int lists = IsBSlice() ? 2 : 1;
  for (int list = 0; list < lists; ++list) {
    const uint8_t present = static_cast<uint8_t>(r.GetBit());
    (list == 0 ? ref_pic_list_modification_flag_l0 : ref_pic_list_modification_flag_l1) = present;
    if (!present) continue;
    // At most one modification per active reference index.
    const uint32_t maxModifications = (list == 0 ? num_ref_idx_l0_active_minus1 : num_ref_idx_l1_active_minus1) + 1;
    uint32_t modifications = 0;
    uint32_t idc = 0;
    do {
      if (r.BitsLeft() < kMinBitsPerEntry) return HeaderState::kNeedsMoreData;
      idc = r.ReadUE();
      if (r.Failed()) return ReaderState(r);
      if (idc > maxIdc) return HeaderState::kInvalid;
      // The end marker is not counted. With one active reference, one modification and then the
      // marker pass, while a second modification is invalid.
      if (idc != kEndOfModifications && ++modifications > maxModifications) return HeaderState::kInvalid;
      modification_of_pic_nums_idc = static_cast<uint8_t>(idc);
      if (idc == 0 || idc == 1) {
        // The whole code is consumed even though only its low 8 bits are kept, so the reader stays
        // in step.
        abs_diff_pic_num_minus1 = static_cast<uint8_t>(r.ReadUE());
      } else if (idc == 2) {
        long_term_pic_num = static_cast<uint8_t>(r.ReadUE());
      } else if (idc == 4 || idc == 5) {
        r.ReadUE();  // abs_diff_view_idx_minus1
      }
    } while (idc != kEndOfModifications);
  }
  return ReaderState(r);
}

// Apart from the two denominators the values are dropped, but each must be read because its length
// is known only by decoding it.
HeaderState H264HdrSlice::SkipPredWeightTable(BitstreamReader& r, const H264HdrSeqParSet& sps) {
  // Monochrome video and separately coded colour planes have no chroma weights; reading their
  // flags anyway would put the reader out of step.
  const bool hasChroma = sps.ChromaArrayType() != 0;
  luma_log2_weight_denom = static_cast<uint8_t>(r.ReadUE());
  if (hasChroma) chroma_log2_weight_denom = static_cast<uint8_t>(r.ReadUE());
  const int lists = IsBSlice() ? 2 : 1;
  for (int list = 0; list < lists; ++list) {
    const uint32_t entries = (list == 0 ? num_ref_idx_l0_active_minus1 : num_ref_idx_l1_active_minus1) + 1;
    for (uint32_t i = 0; i < entries; ++i) {
      if (r.BitsLeft() < kMinBitsPerEntry) return HeaderState::kNeedsMoreData;
      if (r.GetBit()) {  // luma weight and offset
        r.ReadSE();
        r.ReadSE();
      }
      if (hasChroma && r.GetBit()) {  // weight and offset of both chroma components
        // Two chroma components with a weight and an offset each make four values.
        for (int k = 0; k < 4; ++k) r.ReadSE();
      }
      if (r.Failed()) return ReaderState(r);
    }
  }
  return ReaderState(r);
}

HeaderState H264HdrSlice::ParseDecRefPicMarking(BitstreamReader& r) {
  // An IDR picture clears all earlier references, so two flags take the place of the operation
  // list.
  if (IsIDR()) {
    no_output_of_prior_pics_flag = static_cast<uint8_t>(r.GetBit());
    long_term_reference_flag = static_cast<uint8_t>(r.GetBit());
    return ReaderState(r);
  }
  adaptive_ref_pic_marking_mode_flag = static_cast<uint8_t>(r.GetBit());
  // Without the adaptive mode the decoder drops old references by sliding window, and no
  // operations follow.
  if (!adaptive_ref_pic_marking_mode_flag) return ReaderState(r);
  uint32_t operation = 0;
  uint32_t operations = 0;
  do {
    if (r.BitsLeft() < kMinBitsPerEntry) return HeaderState::kNeedsMoreData;
    operation = r.ReadUE();
    if (r.Failed()) return ReaderState(r);
    // The closing 0 is left out of the count, so 66 operations and the terminator pass and a 67th
    // operation is invalid.
    if (operation > kMaxMmco || (operation != 0 && ++operations > kMaxMmcoPerSlice)) return HeaderState::kInvalid;
    // The tests are separate ifs because operation 3 has two operands: the picture difference
    // here, then the long-term index two lines below.
    if (operation == 1 || operation == 3) r.ReadUE();  // difference_of_pic_nums_minus1
    if (operation == 2) r.ReadUE();                    // long_term_pic_num
    if (operation == 3 || operation == 6) r.ReadUE();  // long_term_frame_idx
    if (operation == 4) r.ReadUE();                    // max_long_term_frame_idx_plus1
    // Operation 5 has no operand. It is remembered because it drops all references and affects the
    // numbering of later pictures.
    if (operation == 5) has_mmco5 = 1;
  } while (operation != 0);
  return ReaderState(r);
}

}  // namespace SPL_H264
