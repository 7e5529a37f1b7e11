// The MPEG-4 visual video object layer header (VOL, 00 00 01 20 to 2F): picture size, time
// resolution and the coding tools the VOP headers depend on.
#pragma once

#include <cstdint>

#include "spl/bitstream_reader.h"
#include "spl/header_base.h"
#include "spl/mpeg4/object_headers.h"

namespace SPL_MPEG4 {

constexpr uint8_t kShapeRectangular = 0;
constexpr uint8_t kShapeBinary = 1;
constexpr uint8_t kShapeBinaryOnly = 2;
constexpr uint8_t kShapeGrayscale = 3;
constexpr uint8_t kSpriteStatic = 1;
constexpr uint8_t kSpriteGmc = 2;
// video_object_type_indication of a fine granularity scalable layer.
constexpr uint8_t kFineGranularityScalable = 18;

struct MPEG4VolFields {
  uint8_t random_accessible_vol = 0;
  uint8_t video_object_type_indication = 0;
  uint8_t is_object_layer_identifier = 0;
  uint8_t video_object_layer_verid = 1;
  uint8_t video_object_layer_priority = 0;
  uint8_t aspect_ratio_info = 0;
  uint8_t par_width = 0;
  uint8_t par_height = 0;
  uint8_t vol_control_parameters = 0;
  uint8_t chroma_format = 0;
  uint8_t low_delay = 0;
  uint8_t vbv_parameters = 0;
  uint8_t video_object_layer_shape = 0;
  uint16_t vop_time_increment_resolution = 0;
  uint8_t fixed_vop_rate = 0;
  uint32_t time_increment_bits = 0;  // width of vop_time_increment
  uint32_t fixed_vop_time_increment = 0;
  uint32_t video_object_layer_width = 320;
  uint32_t video_object_layer_height = 240;
  uint8_t interlaced = 0;
  uint8_t obmc_disable = 0;
  uint8_t sprite_enable = 0;
  uint8_t sadct_disable = 0;
  uint8_t not_8_bit = 0;
  uint8_t quant_precision = 0;
  uint8_t bits_per_pixel = 0;
  uint8_t no_gray_quant_update = 0;
  uint8_t composition_method = 0;
  uint8_t linear_composition = 0;
  uint8_t quant_type = 0;
  uint8_t quarter_sample = 0;
  uint8_t complexity_estimation_disable = 0;
  uint8_t resync_marker_disable = 0;
  uint8_t data_partitioned = 0;
  uint8_t reversible_vlc = 0;
  uint8_t newpred_enable = 0;
  uint8_t scalability = 0;
  // Fine granularity scalable layers: the eight fields of their layer header, in order.
  uint8_t fgs[8] = {};
  uint16_t first_half_bit_rate = 0;
  uint16_t latter_half_bit_rate = 0;
  uint16_t first_half_vbv_buffer_size = 0;
  uint8_t latter_half_vbv_buffer_size = 0;  // 3 bits
  uint16_t first_half_vbv_occupancy = 0;
  uint16_t latter_half_vbv_occupancy = 0;
  uint8_t video_object_layer_shape_extension = 0;
  uint16_t sprite_width = 0;
  uint16_t sprite_height = 0;
  uint16_t sprite_left_coordinate = 0;
  uint16_t sprite_top_coordinate = 0;
  uint8_t no_of_sprite_warping_points = 0;
  uint8_t sprite_warping_accuracy = 0;
  uint8_t sprite_brightness_change = 0;
  uint8_t low_latency_sprite_enable = 0;
  uint8_t load_intra_quant_mat = 0;
  uint8_t load_nonintra_quant_mat = 0;
  uint8_t requested_upstream_message_type = 0;
  uint8_t newpred_segment_type = 0;
  uint8_t reduced_resolution_vop_enable = 0;
  uint8_t estimation_method = 0;
  uint8_t shape_complexity_estimation_disable = 0;
  uint8_t opaque = 0;
  uint8_t transparent = 0;
  uint8_t intra_cae = 0;
  uint8_t inter_cae = 0;
  uint8_t no_update = 0;
  uint8_t upsampling = 0;
  uint8_t texture_complexity_estimation_set_1_disable = 0;
  uint8_t intra_blocks = 0;
  uint8_t inter_blocks = 0;
  uint8_t inter4v_blocks = 0;
  uint8_t not_coded_blocks = 0;
  uint8_t texture_complexity_estimation_set_2_disable = 0;
  uint8_t dct_coefs = 0;
  uint8_t dct_lines = 0;
  uint8_t vlc_symbols = 0;
  uint8_t vlc_bits = 0;
  uint8_t motion_compensation_complexity_disable = 0;
  uint8_t apm = 0;
  uint8_t npm = 0;
  uint8_t interpolate_mc_q = 0;
  uint8_t forw_back_mc_q = 0;
  uint8_t halfpel2 = 0;
  uint8_t halfpel4 = 0;
  uint8_t version2_complexity_estimation_disable = 0;
  uint8_t sadct = 0;
  uint8_t quarterpel = 0;
  uint8_t hierarchy_type = 0;
  uint8_t ref_layer_id = 0;
  uint8_t ref_layer_sampling_direc = 0;
  uint8_t hor_sampling_factor_n = 0;
  uint8_t hor_sampling_factor_m = 0;
  uint8_t vert_sampling_factor_n = 0;
  uint8_t vert_sampling_factor_m = 0;
  uint8_t enhancement_type = 0;
  uint8_t use_ref_shape = 0;
  uint8_t use_ref_texture = 0;
  uint8_t shape_hor_sampling_factor_n = 0;
  uint8_t shape_hor_sampling_factor_m = 0;
  uint8_t shape_vert_sampling_factor_n = 0;
  uint8_t shape_vert_sampling_factor_m = 0;
};

class MPEG4HdrVidObjLayer : public SPL::BaseHeaderSimple, public MPEG4VolFields {
 public:
  // Clears every field; the picture size defaults to 320 x 240.
  void Reset() override;
  // visualObject, when given, supplies the layer's default verid.
  bool Parse(const uint8_t* data, uint32_t size, const MPEG4HdrVisObjStart* visualObject);

  // Frames per 1000 seconds: vop_time_increment_resolution / fixed_vop_time_increment with a
  // fixed rate, else the resolution read as the usual rates (25 → 25000, 2997 → 29970), or as
  // it is. 0 for a layer that is not valid.
  uint32_t RateTimesThousand() const;

  // Horizontal and vertical pixel spacing from aspect_ratio_info; 1:1 when not signalled.
  void PixelSpacing(uint16_t* horizontal, uint16_t* vertical) const;

  // Auxiliary components of a grayscale layer by video_object_layer_shape_extension.
  static uint32_t AuxiliaryComponentCount(uint8_t shapeExtension);

 private:
  SPL::HeaderState ParseFineGranularity(SPL::BitstreamReader& r);
  SPL::HeaderState ParseLayer(SPL::BitstreamReader& r);
  void ReadAspectRatio(SPL::BitstreamReader& r);
  // Marker, width, marker, height, marker.
  SPL::HeaderState ReadPictureSize(SPL::BitstreamReader& r);
  SPL::HeaderState ParseTiming(SPL::BitstreamReader& r);
  SPL::HeaderState ParseShapeTools(SPL::BitstreamReader& r);
  void ParseComplexityEstimation(SPL::BitstreamReader& r);
  void ParseScalability(SPL::BitstreamReader& r);
};

// Member-wise copy of a layer header, flags included.
void CopyMpeg4VolHeader(MPEG4HdrVidObjLayer& target, const MPEG4HdrVidObjLayer& source);

}  // namespace SPL_MPEG4
