// Big-endian fields and four-character codes of JPEG 2000 codestreams and JP2 boxes, read
// byte by byte (the data is never loaded unaligned).
#pragma once

#include <cstdint>
#include <cstring>

namespace SPL_JP2 {

inline uint32_t ReadBe16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
inline uint32_t ReadBe32(const uint8_t* p) { return (ReadBe16(p) << 16) | ReadBe16(p + 2); }
inline uint64_t ReadBe64(const uint8_t* p) { return (uint64_t{ReadBe32(p)} << 32) | ReadBe32(p + 4); }

// Whether the four bytes at p are the code `type` ("jp2c").
inline bool IsBoxType(const uint8_t* p, const char* type) { return std::memcmp(p, type, 4) == 0; }

// Codestream markers (the byte after FF).
constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kSoc = 0x4F;  // start of codestream
constexpr uint8_t kSiz = 0x51;  // image and tile size
constexpr uint8_t kSot = 0x90;  // start of tile-part
constexpr uint8_t kSod = 0x93;  // start of data
constexpr uint8_t kEoc = 0xD9;  // end of codestream

// Markers FF30 to FF3F, SOC, SOD, EOC and EPH stand alone; every other one starts a marker
// segment whose 16-bit length follows.
inline bool HasSegmentLength(uint8_t marker) {
  return !(marker >= 0x30 && marker <= 0x3F) && marker != kSoc && marker != kSod && marker != kEoc && marker != 0x92;
}

// The signature box that opens a JP2 file: 00 00 00 0C 'jP  ' 0D 0A 87 0A.
constexpr uint8_t kSignatureBox[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint32_t kSignatureValue = 0x0D0A870A;

}  // namespace SPL_JP2
