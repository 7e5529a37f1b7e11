// H.264 NAL unit framing: start codes, the one-byte NAL header and the small NAL units that
// carry nothing but their type (access unit delimiter, filler data).
#pragma once

#include <cstdint>

#include "spl/bitstream_reader.h"
#include "spl/header_base.h"

namespace SPL_H264 {

// NAL unit types the multiplexer tells apart.
enum NalType : uint8_t {
  kNalSlice = 1,
  kNalIdrSlice = 5,
  kNalSei = 6,
  kNalSps = 7,
  kNalPps = 8,
  kNalAud = 9,
  kNalFiller = 12,
  kNalSubsetSps = 15,
  kNalSliceExtension = 20,
  kNalAudMvc = 24,
};

struct NalFields {
  uint8_t start_code_length = 0;  // 3 or 4; 0 without a start code
  uint8_t nal_ref_idc = 0;
  uint8_t nal_unit_type = 0;
};

// 4 for 00 00 00 01, 3 for 00 00 01, else 0. Reads 4 bytes.
uint32_t StartCodeLength(const uint8_t* p);

// Start code and NAL header byte of [data, data + size): needs more data for fewer than four
// bytes or no byte after the start code; invalid without a start code or with the forbidden
// bit set.
SPL::HeaderState ReadNalHeader(const uint8_t* data, int32_t size, NalFields& out);

// Invalid for a reader error, needs more data for an overrun, else valid.
inline SPL::HeaderState ReaderState(const SPL::BitstreamReader& r) {
  if (r.HasError()) return SPL::HeaderState::kInvalid;
  return r.IsOverrun() ? SPL::HeaderState::kNeedsMoreData : SPL::HeaderState::kValid;
}

// Attaches r to the bytes after the NAL header byte.
void AttachPayload(SPL::BitstreamReader& r, const uint8_t* data, int32_t size, const NalFields& nal);

// The bytes after the NAL header byte up to the next start code (00 00 01 never occurs
// inside a NAL unit), or to the end of the data when none follows. Readers whose syntax
// does not bound their length stay inside their own NAL unit this way.
struct NalPayload {
  const uint8_t* data;
  uint32_t size;
  bool complete;  // a start code ends the unit: more data cannot extend it
};
NalPayload FindNalPayload(const uint8_t* data, int32_t size, const NalFields& nal);

class H264HdrNU : public SPL::BaseHeaderSimple, public NalFields {
 public:
  void Reset() override;
  // Valid for types 1 to 15, 19 and 20.
  bool Parse(const uint8_t* data, int32_t size);
};

class H264HdrAccessUD : public SPL::BaseHeaderSimple {
 public:
  void Reset() override;
  // Valid for types 9 and 24.
  bool Parse(const uint8_t* data, int32_t size);

  uint8_t start_code_length = 0;
  uint8_t nal_unit_type = 0;
};

class H264HdrFiller : public SPL::BaseHeaderSimple {
 public:
  void Reset() override;
  bool Parse(const uint8_t* data, int32_t size);

  uint8_t start_code_length = 0;
};

}  // namespace SPL_H264
