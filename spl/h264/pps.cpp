/*
 * Reads an H.264 picture parameter set into the fields that slice header parsing depends on. Parse
 * clears the object, checks the NAL header, bounds a bit reader to the unit's payload and hands it
 * to ParseBody, which turns to SkipSliceGroupMap when there is more than one slice group. Most
 * elements are variable-length codes, so they have to be read in stream order, even those whose
 * values are dropped. A failed parse leaves the fields read so far in place, so the result must be
 * checked before they are used.
 */
#include "spl/h264/pps.h"

namespace SPL_H264 {

using SPL::BitstreamReader;
using SPL::HeaderState;

namespace {

constexpr uint32_t kMaxPpsId = 255;
constexpr uint32_t kMaxSpsId = 31;
constexpr uint32_t kMaxSliceGroupsMinus1 = 7;
constexpr uint32_t kMaxSliceGroupMapType = 6;

}  // namespace

void H264HdrPictParSet::Reset() {
  BaseHeaderSimple::Reset();
  // The cast limits the assignment to the field part, NAL header fields included; the
  // BaseHeaderSimple part is left to the call above.
  static_cast<H264PictParSetFields&>(*this) = H264PictParSetFields();
}

bool H264HdrPictParSet::Parse(const uint8_t* data, int32_t size) {
  Reset();
  HeaderState state = ReadNalHeader(data, size, *this);
  if (state == HeaderState::kValid && nal_unit_type != kNalPps) state = HeaderState::kInvalid;
  if (state != HeaderState::kValid) return SetState(state);
  // The slice group map makes the set's length depend on its values: the reader stays inside
  // the unit, and a unit ended by the next start code before the set is complete is invalid.
  const NalPayload payload = FindNalPayload(data, size, *this);
  BitstreamReader r(true);
  r.Init(payload.data, payload.size);
  state = ParseBody(r);
  // Once the whole unit is at hand, more input cannot help, so running short becomes invalid. An
  // open unit keeps asking for data.
  if (state == HeaderState::kNeedsMoreData && payload.complete) state = HeaderState::kInvalid;
  return SetState(state);
}

HeaderState H264HdrPictParSet::ParseBody(BitstreamReader& r) {
  if (r.BitsLeft() == 0) return HeaderState::kNeedsMoreData;
  pic_parameter_set_id = r.ReadUE();
  seq_parameter_set_id = r.ReadUE();
  entropy_coding_mode_flag = static_cast<uint8_t>(r.GetBit());
  bottom_field_pic_order_in_frame_present_flag = static_cast<uint8_t>(r.GetBit());
  num_slice_groups_minus1 = r.ReadUE();
  if (r.Failed()) return ReaderState(r);
  // Ids out of range would alias other sets in the maps keyed by id.
  if (pic_parameter_set_id > kMaxPpsId || seq_parameter_set_id > kMaxSpsId ||
      num_slice_groups_minus1 > kMaxSliceGroupsMinus1) {
    return HeaderState::kInvalid;
  }
  // A single slice group has no map in the stream, and the map fields then keep their zeros.
  if (num_slice_groups_minus1 > 0) {
    const HeaderState state = SkipSliceGroupMap(r);
    if (state != HeaderState::kValid) return state;
  }
  num_ref_idx_l0_default_active_minus1 = r.ReadUE();
  num_ref_idx_l1_default_active_minus1 = r.ReadUE();
  if (r.Failed()) return ReaderState(r);
  // Slice headers take these as their default counts and loop over them, so the bound of 31 also
  // limits work done there.
  if (num_ref_idx_l0_default_active_minus1 > kMaxRefIdxMinus1 ||
      num_ref_idx_l1_default_active_minus1 > kMaxRefIdxMinus1) {
    return HeaderState::kInvalid;
  }
  weighted_pred_flag = static_cast<uint8_t>(r.GetBit());
  weighted_bipred_idc = static_cast<uint8_t>(r.GetBits(2));
  pic_init_qp_minus26 = r.ReadSE();
  pic_init_qs_minus26 = r.ReadSE();
  chroma_qp_index_offset = r.ReadSE();
  deblocking_filter_control_present_flag = static_cast<uint8_t>(r.GetBit());
  constrained_intra_pred_flag = static_cast<uint8_t>(r.GetBit());
  redundant_pic_cnt_present_flag = static_cast<uint8_t>(r.GetBit());
  return ReaderState(r);
}

HeaderState H264HdrPictParSet::SkipSliceGroupMap(BitstreamReader& r) {
  const uint32_t mapType = r.ReadUE();
  if (r.Failed()) return ReaderState(r);
  if (mapType > kMaxSliceGroupMapType) return HeaderState::kInvalid;
  slice_group_map_type = static_cast<uint8_t>(mapType);
  switch (mapType) {
    case 0:  // run_length_minus1 per group
      // The count is stored less one, hence <=: a value of 2 means three groups and three run
      // lengths.
      for (uint32_t i = 0; i <= num_slice_groups_minus1 && !r.Failed(); ++i) r.ReadUE();
      break;
    case 2:  // top_left and bottom_right per group but the last
      for (uint32_t i = 0; i < num_slice_groups_minus1 && !r.Failed(); ++i) {
        r.ReadUE();
        r.ReadUE();
      }
      break;
    case 3:
    case 4:
    case 5:
      slice_group_change_direction_flag = static_cast<uint8_t>(r.GetBit());
      slice_group_change_rate_minus1 = r.ReadUE();
      break;
    case 6: {
      pic_size_in_map_units_minus1 = r.ReadUE();
      if (r.Failed()) return ReaderState(r);
      const uint32_t groups = num_slice_groups_minus1 + 1;
      // Finds the smallest width that can number all groups: 3 groups give 2 bits, 8 give 3. At
      // least two groups exist here, so one bit is the minimum.
      uint32_t idBits = 1;
      while ((1u << idBits) < groups) ++idBits;
      // One slice_group_id per map unit, skipped as a whole.
      const uint64_t mapBits = (static_cast<uint64_t>(pic_size_in_map_units_minus1) + 1) * idBits;
      // The product is 64 bits wide so that a huge map size cannot wrap past this check, which
      // also makes the narrowing below lossless. For example, 99 map units with 3 groups take 198
      // bits.
      if (mapBits > static_cast<uint64_t>(r.BitsLeft())) return HeaderState::kNeedsMoreData;
      r.SkipBits(static_cast<uint32_t>(mapBits));
      break;
    }
    default:  // type 1 carries nothing more
      break;
  }
  return ReaderState(r);
}

}  // namespace SPL_H264
