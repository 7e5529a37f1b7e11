// MPEG-1/2 video picture header (00 00 01 00), group-of-pictures header (00 00 01 B8) and
// the MPEG-2 picture coding extension.
#pragma once

#include <cstdint>

#include "spl/header_base.h"

namespace SPL_VES {

// The values equal the coded picture_coding_type, which lets Parse copy the code straight into
// pictureType. 0 means that no picture type has been accepted.
enum PictureType : uint32_t { kNoPicture = 0, kIPicture = 1, kPPicture = 2, kBPicture = 3, kDPicture = 4 };
// picture_structure of the picture coding extension.
enum PictureStructure : uint8_t { kTopField = 1, kBottomField = 2, kFramePicture = 3 };

// The vector and f_code fields mean something only for the picture types that carry them: forward
// for P and B, backward for B alone.
class VESPictureHdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kMinSize = 7;

  bool Parse(const uint8_t* data, uint32_t size);
  // Assigning a fresh object clears the base state too, and a new field with a default initialiser
  // is covered without a change here.
  void Reset() override { *this = VESPictureHdr(); }

  // Set only after picture_coding_type has proved to be 1 to 4.
  uint32_t pictureType = kNoPicture;
  uint16_t temporal_reference = 0;
  uint8_t picture_coding_type = 0;
  uint16_t vbv_delay = 0;
  uint8_t full_pel_forward_vector = 0;
  uint8_t full_pel_backward_vector = 0;
  uint8_t backward_f_code = 0;
  uint8_t forward_f_code = 0;
};

class VESPictureCodingExt : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kMinSize = 8;

  bool Parse(const uint8_t* data, uint32_t size);
  void Reset() override { *this = VESPictureCodingExt(); }
  // False for a frame picture, and also for 0, the value before anything is parsed.
  bool IsField() const { return picture_structure == kTopField || picture_structure == kBottomField; }

  // First index: 0 forward, 1 backward; second: 0 horizontal, 1 vertical.
  uint8_t f_code[2][2] = {};
  uint8_t intra_dc_precision = 0;
  uint8_t picture_structure = 0;
  uint8_t top_field_first = 0;
  uint8_t frame_pred_frame_dct = 0;
  uint8_t concealment_motion_vectors = 0;
  uint8_t q_scale_type = 0;
  uint8_t intra_vlc_format = 0;
  uint8_t alternate_scan = 0;
  uint8_t repeat_first_field = 0;
  uint8_t chroma_420_type = 0;
  uint8_t progressive_frame = 0;
  // When 0, the five fields below are not in the stream and stay 0.
  uint8_t composite_display_flag = 0;
  uint8_t v_axis = 0;
  uint8_t field_sequence = 0;
  uint8_t sub_carrier = 0;
  uint8_t burst_amplitude = 0;
  uint8_t sub_carrier_phase = 0;
};

class VESGop : public SPL::BaseHeaderSimple {
 public:
  // The start code plus 27 bits of fields, which fill four bytes with five bits to spare.
  static constexpr uint32_t kMinSize = 8;

  // With `strict` a zero marker bit and time code fields out of range are invalid.
  bool Parse(const uint8_t* data, uint32_t size, bool strict);
  void Reset() override { *this = VESGop(); }

  uint8_t drop_frame_flag = 0;
  uint8_t time_code_hours = 0;
  uint8_t time_code_minutes = 0;
  uint8_t time_code_seconds = 0;
  uint8_t time_code_pictures = 0;
  uint8_t closed_gop = 0;
  uint8_t broken_link = 0;
};

}  // namespace SPL_VES
