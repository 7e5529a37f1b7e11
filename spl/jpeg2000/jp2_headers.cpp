/*
 * Reads fields at fixed offsets from the caller's pointer, with the size checked in steps. Each
 * Parse first asks for just enough bytes to recognise the marker or box type, so data of the wrong
 * kind is refused before more is requested. No Parse clears its fields, so after a failed call
 * they can still hold the values of an earlier one.
 */
#include "spl/jpeg2000/jp2_headers.h"

#include "spl/jpeg2000/jp2_bytes.h"

namespace mux_mp4_jp2 {

bool JP2Hdr::Parse(const uint8_t* data, uint32_t size) {
  if (size < 2) return SetNeedsMoreData();
  if (data[0] != SPL_JP2::kMarkerPrefix || data[1] != SPL_JP2::kSiz) return SetInvalid();
  if (size < kBytes) return SetNeedsMoreData();
  Lsiz = static_cast<uint16_t>(SPL_JP2::ReadBe16(data + 2));
  Rsiz = static_cast<uint16_t>(SPL_JP2::ReadBe16(data + 4));
  Xsiz = SPL_JP2::ReadBe32(data + 6);
  Ysiz = SPL_JP2::ReadBe32(data + 10);
  return SetValid();
}

}  // namespace mux_mp4_jp2

namespace mux_mp4_mjp2 {

bool Ihdr::Parse(const uint8_t* data, uint32_t size) {
  if (size < 4) return SetNeedsMoreData();
  if (!SPL_JP2::IsBoxType(data, "ihdr")) return SetInvalid();
  if (size < kBytes) return SetNeedsMoreData();
  HEIGHT = SPL_JP2::ReadBe32(data + 4);
  WIDTH = SPL_JP2::ReadBe32(data + 8);
  NC = static_cast<uint16_t>(SPL_JP2::ReadBe16(data + 12));
  BPC = data[14];
  compressionType = data[15];
  UnkC = data[16];
  IPR = data[17];
  return SetValid();
}

bool ColrHdr::Parse(const uint8_t* data, uint32_t size) {
  if (size < 4) return SetNeedsMoreData();
  if (!SPL_JP2::IsBoxType(data, "colr")) return SetInvalid();
  if (size < 8) return SetNeedsMoreData();
  METH = data[4];
  PREC = data[5];
  APPROX = data[6];
  if (METH != 1) {
    methodByte = data[7];
    return SetValid();
  }
  // Byte 7 has two meanings. With METH 1 it starts the four-byte EnumCS in bytes 7 to 10, hence 11
  // bytes.
  if (size < 11) return SetNeedsMoreData();
  EnumCS = SPL_JP2::ReadBe32(data + 7);
  return SetValid();
}

bool Jp2FileHdr::Parse(const uint8_t* data, uint32_t size) {
  if (size < 8) return SetNeedsMoreData();
  return SPL_JP2::IsBoxType(data + 4, "jp2h") ? SetValid() : SetInvalid();
}

}  // namespace mux_mp4_mjp2
