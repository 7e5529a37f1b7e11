/*
 * Reads a VOP header, either its coding type alone or, with the layer's help, the fields after it
 * as well. The layer sets the width of the time increment and decides which optional fields are
 * present, so Parse needs the valid layer the VOP belongs to; another one would put later reads at
 * the wrong bits. Both ways clear the object first.
 */
#include "spl/mpeg4/vop.h"

#include <algorithm>

#include "spl/mpeg4/header_reader.h"

namespace SPL_MPEG4 {

using SPL::BitstreamReader;
using SPL::HeaderState;

void MPEG4HdrVidObjPlane::Reset() {
  BaseHeaderSimple::Reset();
  static_cast<MPEG4VopFields&>(*this) = MPEG4VopFields();
}

bool MPEG4HdrVidObjPlane::QuickParse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < 5) return SetNeedsMoreData();
  if (!IsStartCode(data, kVop)) return SetInvalid();
  // The type is the top two bits of the byte after the start code: 0x80 gives 2.
  vop_coding_type = data[4] >> 6;
  coding_type = static_cast<uint8_t>(vop_coding_type);
  return SetValid();
}

bool MPEG4HdrVidObjPlane::Parse(const uint8_t* data, uint32_t size, const MPEG4HdrVidObjLayer& vol) {
  Reset();
  if (size < 5) return SetNeedsMoreData();
  if (!IsStartCode(data, kVop) || !vol.IsValid()) return SetInvalid();
  BitstreamReader r = ReaderAfterStartCode(data, size);
  vop_coding_type = r.GetBits(2);
  coding_type = static_cast<uint8_t>(vop_coding_type);
  // Each 1 bit counts one and a 0 ends the run, so 1110 gives 3. The overrun test comes before the
  // count, so a run cut off by the end of the data is reported as short.
  while (r.GetBit() == 1) {
    if (r.IsOverrun()) return SetNeedsMoreData();
    ++modulo_time_base;
  }
  if (r.GetBit() == 0) return SetInvalid();
  if (vol.time_increment_bits != 0) vop_time_increment = r.GetBits(vol.time_increment_bits);
  HeaderState state = HeaderState::kValid;
  if (!CheckMarker(r, &state)) return SetState(state);
  vop_coded = static_cast<uint8_t>(r.GetBit());
  if (r.IsOverrun()) return SetNeedsMoreData();
  // A VOP that is not coded ends here and is valid, with its type and time set and the later
  // fields at their defaults.
  if (!vop_coded) return SetValid();
  if (vol.newpred_enable) {
    // Three bits wider than the time increment, at most 15: a width of 5 gives 8, a width of 15
    // stays at 15.
    const uint32_t idBits = std::min<uint32_t>(vol.time_increment_bits + 3, 15);
    vop_id = static_cast<uint16_t>(r.GetBits(idBits));
    vop_id_for_prediction_indication = static_cast<uint8_t>(r.GetBit());
    if (vop_id_for_prediction_indication) vop_id_for_prediction = static_cast<uint16_t>(r.GetBits(idBits));
    r.SkipBits(1);
  }
  const uint8_t shape = vol.video_object_layer_shape;
  if (shape != kShapeBinaryOnly &&
      (vop_coding_type == kVopP || (vop_coding_type == kVopS && vol.sprite_enable == kSpriteGmc))) {
    vop_rounding_type = static_cast<int8_t>(r.GetBit());
  }
  if (vol.reduced_resolution_vop_enable && shape == kShapeRectangular &&
      (vop_coding_type == kVopI || vop_coding_type == kVopP)) {
    vop_reduced_resolution = static_cast<uint8_t>(r.GetBit());
  }
  if (shape != kShapeRectangular) {
    // An I-VOP of a static sprite layer has no size or position here, so these four fields keep
    // their defaults.
    if (!(vol.sprite_enable == kSpriteStatic && vop_coding_type == kVopI)) {
      for (uint16_t* field : {&vop_width, &vop_height, &vop_horizontal_mc_spatial_ref, &vop_vertical_mc_spatial_ref}) {
        *field = static_cast<uint16_t>(r.GetBits(13));
        r.SkipBits(1);
      }
    }
    if (shape != kShapeBinaryOnly && vol.scalability && vol.enhancement_type) {
      background_composition = static_cast<uint8_t>(r.GetBit());
    }
    change_conv_ratio_disable = static_cast<uint8_t>(r.GetBit());
    vop_constant_alpha = static_cast<uint8_t>(r.GetBit());
    if (vop_constant_alpha) vop_constant_alpha_value = static_cast<uint8_t>(r.GetBits(8));
  }
  // Binary only VOPs carry neither the threshold nor the field flags.
  if (shape != kShapeBinaryOnly) {
    intra_dc_vlc_thr = static_cast<int8_t>(r.GetBits(3));
    if (vol.interlaced) {
      top_field_first = static_cast<uint8_t>(r.GetBit());
      alternate_vertical_scan_flag = static_cast<uint8_t>(r.GetBit());
    }
  }
  return SetState(EndState(r));
}

}  // namespace SPL_MPEG4
