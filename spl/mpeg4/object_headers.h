// MPEG-4 visual (ISO/IEC 14496-2) start codes and the small headers around the video object
// layer: visual object sequence, visual object, video object, group of VOPs, user data.
// Every reader starts at the start code 00 00 01 xx, whose 32 bits it skips.
#pragma once

#include <cstdint>

#include "spl/header_base.h"

namespace SPL_MPEG4 {

// The byte after 00 00 01.
constexpr uint8_t kVideoObjectLast = 0x1F;  // video objects: 00 to 1F
constexpr uint8_t kVolFirst = 0x20;         // video object layers: 20 to 2F
constexpr uint8_t kVolLast = 0x2F;
constexpr uint8_t kVisualObjectSequenceStart = 0xB0;
constexpr uint8_t kUserData = 0xB2;
constexpr uint8_t kGroupOfVop = 0xB3;
constexpr uint8_t kVisualObject = 0xB5;
constexpr uint8_t kVop = 0xB6;

inline bool IsStartCode(const uint8_t* p, uint8_t value) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == value; }

class MPEG4HdrVisObjSeqStart : public SPL::BaseHeaderSimple {
 public:
  bool Parse(const uint8_t* data, uint32_t size);

  uint8_t profile_and_level_indication = 0;
};

class MPEG4HdrVisObjStart : public SPL::BaseHeaderSimple {
 public:
  bool Parse(const uint8_t* data, uint32_t size);

  uint8_t is_visual_object_identifier = 0;
  uint8_t visual_object_verid = 1;
  uint8_t visual_object_priority = 0;
  uint8_t visual_object_type = 0;
  uint8_t video_signal_type = 0;
  uint8_t video_format = 0;
  uint8_t video_range = 0;
  uint8_t colour_description = 0;
  uint8_t colour_primaries = 0;
  uint8_t transfer_characteristics = 0;
  uint8_t matrix_coefficients = 0;
};

// Recognised by the start code alone.
class MPEG4HdrVidObj : public SPL::BaseHeaderSimple {
 public:
  bool Parse(const uint8_t* data, uint32_t size);
};

class MPEG4HdrUD : public SPL::BaseHeaderSimple {
 public:
  bool Parse(const uint8_t* data, uint32_t size);
};

class MPEG4HdrGOV : public SPL::BaseHeaderSimple {
 public:
  bool Parse(const uint8_t* data, uint32_t size);
  // The time code in whole seconds.
  uint32_t Seconds() const { return time_code_hours * 3600u + time_code_minutes * 60u + time_code_seconds; }

  uint8_t time_code_hours = 0;
  uint8_t time_code_minutes = 0;
  uint8_t time_code_seconds = 0;
  uint8_t closed_gov = 0;
  uint8_t broken_link = 0;
};

}  // namespace SPL_MPEG4
