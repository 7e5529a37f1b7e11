/*
 * Splits H.264 data into start code, NAL header byte and payload. ReadNalHeader does the shared
 * work, and the three header classes call it and then accept only their own unit types.
 * AttachPayload and FindNalPayload rely on the NalFields it filled for the same bytes.
 */
#include "spl/h264/nal_unit.h"

#include "spl/sync_scanners.h"

namespace SPL_H264 {

using SPL::HeaderState;

uint32_t StartCodeLength(const uint8_t* p) {
  if (p[0] != 0 || p[1] != 0) return 0;
  if (p[2] == 1) return 3;
  return p[2] == 0 && p[3] == 1 ? 4 : 0;
}

HeaderState ReadNalHeader(const uint8_t* data, int32_t size, NalFields& out) {
  // Cleared first, so after a failure the fields not reached read as 0.
  out = NalFields();
  // StartCodeLength may look at four bytes, so four are required even for a three-byte start code.
  if (data == nullptr || size < 4) return HeaderState::kNeedsMoreData;
  out.start_code_length = static_cast<uint8_t>(StartCodeLength(data));
  if (out.start_code_length == 0) return HeaderState::kInvalid;
  if (size <= out.start_code_length) return HeaderState::kNeedsMoreData;
  const uint8_t header = data[out.start_code_length];
  if (header & 0x80) return HeaderState::kInvalid;
  // Header byte 0x67 gives nal_ref_idc 3 and type 7, kNalSps.
  out.nal_ref_idc = static_cast<uint8_t>((header >> 5) & 3);
  out.nal_unit_type = static_cast<uint8_t>(header & 0x1F);
  return HeaderState::kValid;
}

void AttachPayload(SPL::BitstreamReader& r, const uint8_t* data, int32_t size, const NalFields& nal) {
  // The header must have been read as valid from the same data: only then is size at least
  // headerBytes, and the unsigned subtraction cannot wrap. The payload may be empty.
  const uint32_t headerBytes = nal.start_code_length + 1u;
  r.Init(data + headerBytes, static_cast<uint32_t>(size) - headerBytes);
}

NalPayload FindNalPayload(const uint8_t* data, int32_t size, const NalFields& nal) {
  const uint32_t headerBytes = nal.start_code_length + 1u;
  const uint8_t* payload = data + headerBytes;
  const uint8_t* end = data + size;
  const uint8_t* next = SPL::FindStartCode(payload, end);
  if (next == nullptr) return NalPayload{payload, static_cast<uint32_t>(end - payload), false};
  return NalPayload{payload, static_cast<uint32_t>(next - payload), true};
}

void H264HdrNU::Reset() {
  BaseHeaderSimple::Reset();
  static_cast<NalFields&>(*this) = NalFields();
}

bool H264HdrNU::Parse(const uint8_t* data, int32_t size) {
  Reset();
  const HeaderState state = ReadNalHeader(data, size, *this);
  if (state != HeaderState::kValid) return SetState(state);
  const uint8_t t = nal_unit_type;
  // A refused type leaves the fields filled, so a caller can still see which unit it was.
  return (t >= 1 && t <= 15) || t == 19 || t == 20 ? SetValid() : SetInvalid();
}

void H264HdrAccessUD::Reset() {
  BaseHeaderSimple::Reset();
  start_code_length = 0;
  nal_unit_type = 0;
}

bool H264HdrAccessUD::Parse(const uint8_t* data, int32_t size) {
  Reset();
  NalFields nal;
  const HeaderState state = ReadNalHeader(data, size, nal);
  // Copied before the state is checked, so a start code that was found is reported even when the
  // header byte fails.
  start_code_length = nal.start_code_length;
  nal_unit_type = nal.nal_unit_type;
  if (state != HeaderState::kValid) return SetState(state);
  return nal_unit_type == kNalAud || nal_unit_type == kNalAudMvc ? SetValid() : SetInvalid();
}

void H264HdrFiller::Reset() {
  BaseHeaderSimple::Reset();
  start_code_length = 0;
}

bool H264HdrFiller::Parse(const uint8_t* data, int32_t size) {
  Reset();
  NalFields nal;
  const HeaderState state = ReadNalHeader(data, size, nal);
  // Kept on failure as well, like in H264HdrAccessUD.
  start_code_length = nal.start_code_length;
  if (state != HeaderState::kValid) return SetState(state);
  return nal.nal_unit_type == kNalFiller ? SetValid() : SetInvalid();
}

}  // namespace SPL_H264
