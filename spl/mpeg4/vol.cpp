/*
 * Turns the bits of a video object layer header into MPEG4VolFields, strictly in stream order,
 * since earlier fields decide whether later ones exist and how wide they are. Parse checks the
 * start code and hands one bit reader to either the fine granularity path or the general layer
 * path; both share the readers for aspect ratio, timing and picture size. Helpers that test
 * markers return a HeaderState, which the callers pass on at once when it is not valid; the others
 * leave the outcome to the closing EndState. The VOP parser later depends on the shape,
 * time_increment_bits and tool flags set here.
 */
#include "spl/mpeg4/vol.h"

#include <initializer_list>

#include "spl/mpeg4/header_reader.h"

namespace SPL_MPEG4 {

using SPL::BitstreamReader;
using SPL::HeaderState;

namespace {

// The aspect_ratio_info code after which an explicit width and height follow.
constexpr uint8_t kExtendedPar = 15;

// The cast narrows to the field's type, so T must hold the given number of bits: a 13-bit size
// needs at least a uint16_t.
template <typename T>
void Read(BitstreamReader& r, uint32_t bits, T* field) {
  *field = static_cast<T>(r.GetBits(bits));
}

// A quantiser matrix: up to 64 values, ended early by a 0. The values are not kept.
void SkipQuantMatrix(BitstreamReader& r) {
  // A full matrix has no closing 0, so the limit of 64 keeps the loop from eating the fields after
  // it. The 0 that ends a shorter one is consumed.
  for (int i = 0; i < 64 && !r.IsOverrun(); ++i) {
    if (r.GetBits(8) == 0) break;
  }
}

// Reads a load flag and, when set, its matrix.
uint8_t ReadOptionalMatrix(BitstreamReader& r) {
  const uint8_t load = static_cast<uint8_t>(r.GetBit());
  if (load) SkipQuantMatrix(r);
  return load;
}

// A run of bits that ends at a 0 bit or where the data ends.
void SkipOnesRun(BitstreamReader& r) {
  // The closing 0 is consumed too. Without the overrun test the end of the loop would hang on what
  // GetBit gives past the data.
  while (r.GetBit() == 1 && !r.IsOverrun()) {
  }
}

// Significant bits of resolution - 1, at least one.
uint32_t TimeIncrementBits(uint32_t resolution) {
  uint32_t bits = 0;
  // Increments run from 0 to resolution - 1: 25 gives 24, binary 11000, so 5 bits, while 1 gives 0
  // and still takes 1 bit. The resolution must not be 0, as 0 - 1 wraps to 32 one bits;
  // ParseTiming rejects it before calling.
  for (uint32_t v = resolution - 1; v != 0; v >>= 1) ++bits;
  return bits == 0 ? 1 : bits;
}

}  // namespace

uint32_t MPEG4HdrVidObjLayer::AuxiliaryComponentCount(uint8_t shapeExtension) {
  // The mask at the lookup keeps the index inside the table. Codes 13 to 15 count no components,
  // so no auxiliary matrices are read for them.
  static constexpr uint8_t kCounts[16] = {1, 1, 2, 2, 3, 1, 2, 1, 1, 2, 3, 2, 3, 0, 0, 0};
  return kCounts[shapeExtension & 15];
}

uint32_t MPEG4HdrVidObjLayer::RateTimesThousand() const {
  if (!IsValid()) return 0;
  const uint32_t resolution = vop_time_increment_resolution;
  // A fixed increment of 0 gives no rate: the layer then times its VOPs one by one.
  if (fixed_vop_rate && fixed_vop_time_increment != 0) {
    // Resolution 30000 with increment 1001 gives 30000000 / 1001 = 29970, the fraction dropped.
    return static_cast<uint32_t>(uint64_t{resolution} * 1000 / fixed_vop_time_increment);
  }
  // With no usable increment the resolution itself has to suggest the rate, as whole frames,
  // hundredths or thousandths: 30, 3000 and 30000 all give 30000.
  switch (resolution) {
    case 14:
    case 15:
    case 24:
    case 25:
    case 30:
      return resolution * 1000;
    case 2997:
    case 3000:
      return resolution * 10;
    default:
      return resolution;
  }
}

void MPEG4HdrVidObjLayer::PixelSpacing(uint16_t* horizontal, uint16_t* vertical) const {
  static constexpr uint16_t kSpacings[][2] = {{1, 1}, {1, 1}, {12, 11}, {10, 11}, {16, 11}, {40, 33}};
  if (aspect_ratio_info == kExtendedPar) {
    *horizontal = par_width;
    *vertical = par_height;
  } else {
    // Codes 6 to 14 have no entry in the table and take entry 0, which keeps the index in range
    // and gives 1:1. Code 2 gives 12:11.
    const uint8_t code = aspect_ratio_info < 6 ? aspect_ratio_info : 0;
    *horizontal = kSpacings[code][0];
    *vertical = kSpacings[code][1];
  }
}

void MPEG4HdrVidObjLayer::Reset() {
  BaseHeaderSimple::Reset();
  // Assigning through the base reference replaces the fields alone, which is why the header state
  // is reset separately above. It also restores the defaults that are not 0, such as verid 1.
  static_cast<MPEG4VolFields&>(*this) = MPEG4VolFields();
}

void CopyMpeg4VolHeader(MPEG4HdrVidObjLayer& target, const MPEG4HdrVidObjLayer& source) { target = source; }

bool MPEG4HdrVidObjLayer::Parse(const uint8_t* data, uint32_t size, const MPEG4HdrVisObjStart* visualObject) {
  Reset();
  if (size < 5) return SetNeedsMoreData();
  if (!(data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] >= kVolFirst && data[3] <= kVolLast)) {
    return SetInvalid();
  }
  BitstreamReader r = ReaderAfterStartCode(data, size);
  Read(r, 1, &random_accessible_vol);
  Read(r, 8, &video_object_type_indication);
  // This layer type has its own layout and leaves before a verid is taken over, so the verid stays
  // 1 and the shape stays rectangular for the VOPs that follow.
  if (video_object_type_indication == kFineGranularityScalable) return SetState(ParseFineGranularity(r));
  // Has to precede ParseLayer, which replaces this value if the layer carries its own verid and
  // then tests it to decide which later fields are present.
  if (visualObject != nullptr) video_object_layer_verid = visualObject->visual_object_verid;
  return SetState(ParseLayer(r));
}

void MPEG4HdrVidObjLayer::ReadAspectRatio(BitstreamReader& r) {
  Read(r, 4, &aspect_ratio_info);
  if (aspect_ratio_info == kExtendedPar) {
    Read(r, 8, &par_width);
    Read(r, 8, &par_height);
  }
}

HeaderState MPEG4HdrVidObjLayer::ReadPictureSize(BitstreamReader& r) {
  HeaderState state = HeaderState::kValid;
  if (!CheckMarker(r, &state)) return state;
  Read(r, 13, &video_object_layer_width);
  if (!CheckMarker(r, &state)) return state;
  Read(r, 13, &video_object_layer_height);
  // The result of the last marker lands in state, so returning state reports it.
  CheckMarker(r, &state);
  return state;
}

HeaderState MPEG4HdrVidObjLayer::ParseTiming(BitstreamReader& r) {
  HeaderState state = HeaderState::kValid;
  if (!CheckMarker(r, &state)) return state;
  Read(r, 16, &vop_time_increment_resolution);
  if (!CheckMarker(r, &state)) return state;
  Read(r, 1, &fixed_vop_rate);
  // Tested before the resolution, so that a header cut off here counts as short rather than
  // damaged.
  if (r.IsOverrun()) return HeaderState::kNeedsMoreData;
  // Times are counted in 1 / resolution seconds: without a resolution they have no unit.
  if (vop_time_increment_resolution == 0) return HeaderState::kInvalid;
  time_increment_bits = TimeIncrementBits(vop_time_increment_resolution);
  // Uses the width just worked out, the same one VOP headers use for their increment: resolution
  // 30000 makes it 15 bits.
  if (fixed_vop_rate) fixed_vop_time_increment = r.GetBits(time_increment_bits);
  return HeaderState::kValid;
}

HeaderState MPEG4HdrVidObjLayer::ParseFineGranularity(BitstreamReader& r) {
  Read(r, 2, &fgs[0]);
  Read(r, 3, &fgs[1]);
  ReadAspectRatio(r);
  Read(r, 1, &vol_control_parameters);
  if (vol_control_parameters) {
    Read(r, 2, &chroma_format);
    Read(r, 1, &low_delay);
  }
  HeaderState state = ParseTiming(r);
  if (state != HeaderState::kValid) return state;
  state = ReadPictureSize(r);
  if (state != HeaderState::kValid) return state;
  Read(r, 1, &interlaced);
  // The type selects the optional parts below: 1 reads the first pair of flags, 2 the 4-bit field
  // and the second pair, 3 all of them, and 0 none.
  const uint8_t layerType = fgs[0];
  if (layerType == 2 || layerType == 3) Read(r, 4, &fgs[2]);
  auto readRuns = [&r](uint8_t* first, uint8_t* second) {
    Read(r, 1, first);
    if (!*first) return;
    Read(r, 1, second);
    if (!*second) return;
    // The runs are present only when both flags are set. Their contents are dropped, but they must
    // be passed to reach quarter_sample.
    for (int i = 0; i < 3; ++i) SkipOnesRun(r);
  };
  if (layerType == 1 || layerType == 3) readRuns(&fgs[3], &fgs[4]);
  if (layerType == 2 || layerType == 3) readRuns(&fgs[5], &fgs[6]);
  Read(r, 1, &quarter_sample);
  Read(r, 1, &fgs[7]);
  return EndState(r);
}

HeaderState MPEG4HdrVidObjLayer::ParseLayer(BitstreamReader& r) {
  Read(r, 1, &is_object_layer_identifier);
  if (is_object_layer_identifier) {
    Read(r, 4, &video_object_layer_verid);
    Read(r, 3, &video_object_layer_priority);
  }
  ReadAspectRatio(r);
  Read(r, 1, &vol_control_parameters);
  if (vol_control_parameters) {
    Read(r, 2, &chroma_format);
    Read(r, 1, &low_delay);
    Read(r, 1, &vbv_parameters);
    if (vbv_parameters) {
      // Each value but the 3-bit one is followed by a marker that is not tested.
      Read(r, 15, &first_half_bit_rate);
      r.SkipBits(1);
      Read(r, 15, &latter_half_bit_rate);
      r.SkipBits(1);
      Read(r, 15, &first_half_vbv_buffer_size);
      r.SkipBits(1);
      Read(r, 3, &latter_half_vbv_buffer_size);
      Read(r, 11, &first_half_vbv_occupancy);
      r.SkipBits(1);
      Read(r, 15, &latter_half_vbv_occupancy);
      r.SkipBits(1);
    }
  }
  Read(r, 2, &video_object_layer_shape);
  // With verid 1 the extension is not in the stream and stays 0, which AuxiliaryComponentCount
  // maps to one component.
  if (video_object_layer_shape == kShapeGrayscale && video_object_layer_verid != 1) {
    Read(r, 4, &video_object_layer_shape_extension);
  }
  // Timing comes before the split by shape, so a binary only layer gets its time_increment_bits as
  // well.
  const HeaderState state = ParseTiming(r);
  if (state != HeaderState::kValid) return state;
  // A binary only layer carries no picture size and no texture tools: width and height keep their
  // defaults and the header ends in this branch.
  if (video_object_layer_shape == kShapeBinaryOnly) {
    if (video_object_layer_verid != 1) {
      Read(r, 1, &scalability);
      if (scalability) {
        Read(r, 4, &ref_layer_id);
        Read(r, 5, &shape_hor_sampling_factor_n);
        Read(r, 5, &shape_hor_sampling_factor_m);
        Read(r, 5, &shape_vert_sampling_factor_n);
        Read(r, 5, &shape_vert_sampling_factor_m);
      }
    }
    Read(r, 1, &resync_marker_disable);
    return EndState(r);
  }
  return ParseShapeTools(r);
}

HeaderState MPEG4HdrVidObjLayer::ParseShapeTools(BitstreamReader& r) {
  // Layers of other shapes leave the size to their VOP headers, so the default width and height
  // stay in place.
  if (video_object_layer_shape == kShapeRectangular) {
    const HeaderState state = ReadPictureSize(r);
    if (state != HeaderState::kValid) return state;
  }
  Read(r, 1, &interlaced);
  Read(r, 1, &obmc_disable);
  // Verid 1 has a single bit, which can say no sprite or a static one; GMC, value 2, needs the
  // second bit.
  Read(r, video_object_layer_verid == 1 ? 1 : 2, &sprite_enable);
  if (sprite_enable == kSpriteStatic || sprite_enable == kSpriteGmc) {
    if (sprite_enable == kSpriteStatic) {
      // The order of this list is the order in the stream. The bit after each value is skipped
      // untested.
      for (uint16_t* field : {&sprite_width, &sprite_height, &sprite_left_coordinate, &sprite_top_coordinate}) {
        Read(r, 13, field);
        r.SkipBits(1);
      }
    }
    Read(r, 6, &no_of_sprite_warping_points);
    Read(r, 2, &sprite_warping_accuracy);
    Read(r, 1, &sprite_brightness_change);
    if (sprite_enable == kSpriteStatic) Read(r, 1, &low_latency_sprite_enable);
  }
  if (video_object_layer_verid != 1 && video_object_layer_shape != kShapeRectangular) Read(r, 1, &sadct_disable);
  Read(r, 1, &not_8_bit);
  if (not_8_bit) {
    Read(r, 4, &quant_precision);
    Read(r, 4, &bits_per_pixel);
  }
  if (video_object_layer_shape == kShapeGrayscale) {
    Read(r, 1, &no_gray_quant_update);
    Read(r, 1, &composition_method);
    Read(r, 1, &linear_composition);
  }
  Read(r, 1, &quant_type);
  if (quant_type) {
    load_intra_quant_mat = ReadOptionalMatrix(r);
    load_nonintra_quant_mat = ReadOptionalMatrix(r);
    if (video_object_layer_shape == kShapeGrayscale) {
      // Each component has two optional matrices of its own, whose load flags are not kept.
      // Extension 4 gives 3 components, so 6 load flags are read, each with its matrix if set.
      const uint32_t components = AuxiliaryComponentCount(video_object_layer_shape_extension);
      for (uint32_t i = 0; i < components; ++i) {
        ReadOptionalMatrix(r);
        ReadOptionalMatrix(r);
      }
    }
  }
  if (video_object_layer_verid != 1) Read(r, 1, &quarter_sample);
  Read(r, 1, &complexity_estimation_disable);
  // The flag is inverted: 0 means that estimation data follows.
  if (!complexity_estimation_disable) ParseComplexityEstimation(r);
  Read(r, 1, &resync_marker_disable);
  Read(r, 1, &data_partitioned);
  if (data_partitioned) Read(r, 1, &reversible_vlc);
  // For verid 1 these flags stay 0, so the VOP parser expects neither a vop_id nor a reduced
  // resolution bit.
  if (video_object_layer_verid != 1) {
    Read(r, 1, &newpred_enable);
    if (newpred_enable) {
      Read(r, 2, &requested_upstream_message_type);
      Read(r, 1, &newpred_segment_type);
    }
    Read(r, 1, &reduced_resolution_vop_enable);
  }
  Read(r, 1, &scalability);
  if (scalability) ParseScalability(r);
  return EndState(r);
}

void MPEG4HdrVidObjLayer::ParseComplexityEstimation(BitstreamReader& r) {
  Read(r, 2, &estimation_method);
  if (estimation_method != 0 && estimation_method != 1) return;
  // A group opens with its disable bit. When that is 1 the group's other bits are absent from the
  // stream and its fields stay 0.
  auto readGroup = [&r](uint8_t* disable, std::initializer_list<uint8_t*> fields) {
    Read(r, 1, disable);
    if (*disable) return;
    for (uint8_t* field : fields) Read(r, 1, field);
  };
  readGroup(&shape_complexity_estimation_disable, {&opaque, &transparent, &intra_cae, &inter_cae, &no_update, &upsampling});
  readGroup(&texture_complexity_estimation_set_1_disable, {&intra_blocks, &inter_blocks, &inter4v_blocks, &not_coded_blocks});
  // One marker follows the second group and another the fourth. Skipping them keeps the next group
  // in step.
  r.SkipBits(1);
  readGroup(&texture_complexity_estimation_set_2_disable, {&dct_coefs, &dct_lines, &vlc_symbols, &vlc_bits});
  readGroup(&motion_compensation_complexity_disable,
            {&apm, &npm, &interpolate_mc_q, &forw_back_mc_q, &halfpel2, &halfpel4});
  r.SkipBits(1);
  if (estimation_method == 1) readGroup(&version2_complexity_estimation_disable, {&sadct, &quarterpel});
}

void MPEG4HdrVidObjLayer::ParseScalability(BitstreamReader& r) {
  Read(r, 1, &hierarchy_type);
  Read(r, 4, &ref_layer_id);
  Read(r, 1, &ref_layer_sampling_direc);
  Read(r, 5, &hor_sampling_factor_n);
  Read(r, 5, &hor_sampling_factor_m);
  Read(r, 5, &vert_sampling_factor_n);
  Read(r, 5, &vert_sampling_factor_m);
  Read(r, 1, &enhancement_type);
  // These shape factors share their fields with the binary only branch of ParseLayer. That branch
  // returns before scalability is parsed here, so one parse fills them at most once.
  if (video_object_layer_shape == kShapeBinary && hierarchy_type == 0) {
    Read(r, 1, &use_ref_shape);
    Read(r, 1, &use_ref_texture);
    Read(r, 5, &shape_hor_sampling_factor_n);
    Read(r, 5, &shape_hor_sampling_factor_m);
    Read(r, 5, &shape_vert_sampling_factor_n);
    Read(r, 5, &shape_vert_sampling_factor_m);
  }
}

}  // namespace SPL_MPEG4
