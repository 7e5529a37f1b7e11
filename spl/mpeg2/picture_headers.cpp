/*
 * Parses the three headers bit by bit after their start code. Each Parse clears the object, checks
 * a minimum size and the start code, then reads fields in stream order, since the reader only
 * moves forward. Optional fields can make a header longer than its minimum, so the reader's
 * overrun state is checked before a header is called valid.
 */
#include "spl/mpeg2/picture_headers.h"

#include "spl/bitstream_reader.h"
#include "spl/mpeg2/start_codes.h"

namespace SPL_VES {

bool VESPictureHdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (data == nullptr || size < kMinSize) return SetNeedsMoreData();
  if (!HasStartCode(data, size, kPictureStartCode)) return SetInvalid();
  SPL::BitstreamReader r(false);
  r.Init(data + kStartCodeLength, size - kStartCodeLength);
  temporal_reference = static_cast<uint16_t>(r.GetBits(10));
  picture_coding_type = static_cast<uint8_t>(r.GetBits(3));
  vbv_delay = static_cast<uint16_t>(r.GetBits(16));
  if (picture_coding_type == kPPicture || picture_coding_type == kBPicture) {
    full_pel_forward_vector = static_cast<uint8_t>(r.GetBits(1));
    forward_f_code = static_cast<uint8_t>(r.GetBits(3));
  }
  if (picture_coding_type == kBPicture) {
    full_pel_backward_vector = static_cast<uint8_t>(r.GetBits(1));
    backward_f_code = static_cast<uint8_t>(r.GetBits(3));
  }
  // The type lies in the first 13 bits after the start code, which kMinSize covers, so a bad type
  // is reported as invalid even when later fields are cut off.
  if (picture_coding_type < kIPicture || picture_coding_type > kDPicture) return SetInvalid();
  pictureType = picture_coding_type;
  if (r.IsOverrun()) return SetNeedsMoreData();
  return SetValid();
}

bool VESPictureCodingExt::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (data == nullptr || size < kMinSize) return SetNeedsMoreData();
  if (!HasStartCode(data, size, kExtensionStartCode) || ExtensionId(data, size) != kPictureCodingExtensionId) {
    return SetInvalid();
  }
  SPL::BitstreamReader r(false);
  r.Init(data + kStartCodeLength, size - kStartCodeLength);
  // The four identifier bits were already compared through ExtensionId, but the reader still
  // stands before them.
  r.SkipBits(4);
  f_code[0][0] = static_cast<uint8_t>(r.GetBits(4));
  f_code[0][1] = static_cast<uint8_t>(r.GetBits(4));
  f_code[1][0] = static_cast<uint8_t>(r.GetBits(4));
  f_code[1][1] = static_cast<uint8_t>(r.GetBits(4));
  intra_dc_precision = static_cast<uint8_t>(r.GetBits(2));
  picture_structure = static_cast<uint8_t>(r.GetBits(2));
  // The ten one-bit fields of ISO/IEC 13818-2 6.2.3.1, top_field_first to composite_display_flag.
  uint8_t* const flags[] = {&top_field_first, &frame_pred_frame_dct, &concealment_motion_vectors, &q_scale_type,
                            &intra_vlc_format, &alternate_scan, &repeat_first_field, &chroma_420_type,
                            &progressive_frame, &composite_display_flag};
  // The array order is the bit order of the stream, so moving an entry would assign flags to the
  // wrong fields.
  for (uint8_t* flag : flags) *flag = static_cast<uint8_t>(r.GetBits(1));
  if (composite_display_flag) {
    v_axis = static_cast<uint8_t>(r.GetBits(1));
    field_sequence = static_cast<uint8_t>(r.GetBits(3));
    sub_carrier = static_cast<uint8_t>(r.GetBits(1));
    burst_amplitude = static_cast<uint8_t>(r.GetBits(7));
    sub_carrier_phase = static_cast<uint8_t>(r.GetBits(8));
  }
  // The fields up to composite_display_flag take 34 bits and the composite group adds 20, so a
  // complete extension is 9 or 11 bytes with its start code.
  if (r.IsOverrun()) return SetNeedsMoreData();
  return SetValid();
}

bool VESGop::Parse(const uint8_t* data, uint32_t size, bool strict) {
  Reset();
  if (data == nullptr || size < kMinSize) return SetNeedsMoreData();
  if (!HasStartCode(data, size, kGroupStartCode)) return SetInvalid();
  SPL::BitstreamReader r(false);
  r.Init(data + kStartCodeLength, size - kStartCodeLength);
  drop_frame_flag = static_cast<uint8_t>(r.GetBits(1));
  time_code_hours = static_cast<uint8_t>(r.GetBits(5));
  time_code_minutes = static_cast<uint8_t>(r.GetBits(6));
  const uint32_t marker = r.GetBits(1);
  if (strict && marker == 0) return SetInvalid();
  time_code_seconds = static_cast<uint8_t>(r.GetBits(6));
  time_code_pictures = static_cast<uint8_t>(r.GetBits(6));
  closed_gop = static_cast<uint8_t>(r.GetBits(1));
  broken_link = static_cast<uint8_t>(r.GetBits(1));
  // The bit widths allow hours up to 31 and the other fields up to 63, so a set marker bit alone
  // does not prove a plausible time code.
  if (strict && (time_code_hours > 23 || time_code_minutes > 59 || time_code_seconds > 59 || time_code_pictures > 59)) {
    return SetInvalid();
  }
  if (r.IsOverrun()) return SetNeedsMoreData();
  return SetValid();
}

}  // namespace SPL_VES
