// ADTS frame header: the fixed and variable header of ISO/IEC 14496-3 plus the values the
// multiplexer derives from it (rate, channel count, frame duration).
#pragma once

#include <cstdint>

#include "spl/header_base.h"

namespace SPL_AAC {

// The 12-bit syncword 0xFFF; two bytes are readable at p.
inline bool IsAdtsSync(const uint8_t* p) { return p[0] == 0xFF && (p[1] & 0xF0) == 0xF0; }

class AACHdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kFixedHeaderBytes = 7;
  static constexpr uint32_t kCrcBytes = 2;

  // Reads the 7 header bytes of [data, data + size); the CRC is not read. A frame must be
  // longer than its header and, with a channel count, at most 768 bytes per channel.
  virtual bool Parse(const uint8_t* data, int32_t size);
  void Reset() override;

  // 0 for index 12 and above: ADTS does not carry 7350 Hz.
  static uint32_t SampleRateFromIndex(uint8_t index);
  // 7, or 9 when a CRC follows the header.
  uint32_t HeaderLength() const { return kFixedHeaderBytes + (protection_absent ? 0 : kCrcBytes); }

  uint32_t ID = 0;  // 0 MPEG-4, 1 MPEG-2
  uint8_t layer = 0;
  uint8_t protection_absent = 1;
  uint32_t profile = 0;  // audio object type minus one
  uint8_t sampling_frequency_index = 0;
  uint8_t private_bit = 0;
  uint8_t channel_configuration = 0;
  uint8_t original_copy = 0;
  uint8_t home = 0;
  uint8_t copyright_identification_bit = 0;
  uint8_t copyright_identification_start = 0;
  uint16_t aac_frame_length = 0;  // whole frame in bytes, header included
  uint16_t adts_buffer_fullness = 0;
  uint8_t number_of_raw_data_blocks_in_frame = 0;  // blocks minus one
  uint32_t samplingRate = 0;
  uint8_t channels = 0;
  int64_t frameDuration = 0;  // 100-ns units
};

// True when either header is not valid or their rates or channel counts differ.
bool HeadersDiffer(const AACHdr& a, const AACHdr& b);

}  // namespace SPL_AAC
