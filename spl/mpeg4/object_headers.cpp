/*
 * Parses the short headers around the video object layer, each from the bytes at its start code.
 * Each Parse clears its object first, so a failed call leaves no values from an earlier one, and
 * sets a state that tells too little data from a wrong start code. The visual object and group
 * headers go on with a bit reader and take their final state from EndState.
 */
#include "spl/mpeg4/object_headers.h"

#include "spl/mpeg4/header_reader.h"

namespace SPL_MPEG4 {

bool MPEG4HdrVisObjSeqStart::Parse(const uint8_t* data, uint32_t size) {
  *this = MPEG4HdrVisObjSeqStart();
  if (size < 5) return SetNeedsMoreData();
  if (!IsStartCode(data, kVisualObjectSequenceStart)) return SetInvalid();
  profile_and_level_indication = data[4];
  return SetValid();
}

bool MPEG4HdrVisObjStart::Parse(const uint8_t* data, uint32_t size) {
  *this = MPEG4HdrVisObjStart();
  if (size < 5) return SetNeedsMoreData();
  if (!IsStartCode(data, kVisualObject)) return SetInvalid();
  SPL::BitstreamReader r = ReaderAfterStartCode(data, size);
  is_visual_object_identifier = static_cast<uint8_t>(r.GetBit());
  // Without the identifier the verid keeps its default of 1, which the layer header then takes
  // over as its own default.
  if (is_visual_object_identifier) {
    visual_object_verid = static_cast<uint8_t>(r.GetBits(4));
    visual_object_priority = static_cast<uint8_t>(r.GetBits(3));
  }
  visual_object_type = static_cast<uint8_t>(r.GetBits(4));
  // For other types the signal and colour fields stay 0.
  if (visual_object_type == 1 || visual_object_type == 2) {
    video_signal_type = static_cast<uint8_t>(r.GetBit());
    if (video_signal_type) {
      video_format = static_cast<uint8_t>(r.GetBits(3));
      video_range = static_cast<uint8_t>(r.GetBit());
      colour_description = static_cast<uint8_t>(r.GetBit());
      if (colour_description) {
        colour_primaries = static_cast<uint8_t>(r.GetBits(8));
        transfer_characteristics = static_cast<uint8_t>(r.GetBits(8));
        matrix_coefficients = static_cast<uint8_t>(r.GetBits(8));
      }
    }
  }
  return SetState(EndState(r));
}

bool MPEG4HdrVidObj::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < 4) return SetNeedsMoreData();
  // A whole range of codes counts here, which IsStartCode, comparing one value, cannot test.
  const bool videoObject = data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] <= kVideoObjectLast;
  return videoObject ? SetValid() : SetInvalid();
}

bool MPEG4HdrUD::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < 4) return SetNeedsMoreData();
  return IsStartCode(data, kUserData) ? SetValid() : SetInvalid();
}

bool MPEG4HdrGOV::Parse(const uint8_t* data, uint32_t size) {
  *this = MPEG4HdrGOV();
  // Hours, minutes, a marker, seconds and two flags take 5 + 6 + 1 + 6 + 2 = 20 bits, so 3 bytes
  // after the start code.
  if (size < 7) return SetNeedsMoreData();
  if (!IsStartCode(data, kGroupOfVop)) return SetInvalid();
  SPL::BitstreamReader r = ReaderAfterStartCode(data, size);
  time_code_hours = static_cast<uint8_t>(r.GetBits(5));
  time_code_minutes = static_cast<uint8_t>(r.GetBits(6));
  // The marker between minutes and seconds must be 1.
  if (r.GetBit() == 0) return SetInvalid();
  time_code_seconds = static_cast<uint8_t>(r.GetBits(6));
  closed_gov = static_cast<uint8_t>(r.GetBit());
  broken_link = static_cast<uint8_t>(r.GetBit());
  return SetState(EndState(r));
}

}  // namespace SPL_MPEG4
