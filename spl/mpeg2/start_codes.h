// Start codes of MPEG-1 and MPEG-2 video (ISO/IEC 11172-2, ISO/IEC 13818-2): the byte after
// the prefix 00 00 01 names the header that follows.
#pragma once

#include <cstdint>

namespace SPL_VES {

constexpr uint8_t kPictureStartCode = 0x00;
constexpr uint8_t kLastSliceStartCode = 0xAF;  // slices are 01 to AF
constexpr uint8_t kUserDataStartCode = 0xB2;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kExtensionStartCode = 0xB5;
constexpr uint8_t kSequenceEndCode = 0xB7;
constexpr uint8_t kGroupStartCode = 0xB8;
constexpr uint8_t kFirstSystemStartCode = 0xB9;  // B9 to FF belong to the system layer

// extension_start_code_identifier values (high four bits of the byte after the start code).
constexpr uint8_t kSequenceExtensionId = 1;
constexpr uint8_t kSequenceDisplayExtensionId = 2;
constexpr uint8_t kPictureCodingExtensionId = 8;

constexpr uint32_t kStartCodeLength = 4;

// True when [data, data + size) begins with 00 00 01 and the code byte.
inline bool HasStartCode(const uint8_t* data, uint32_t size, uint8_t code) {
  return size >= kStartCodeLength && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == code;
}

// The extension identifier of an extension header; 0 when the bytes are too few.
inline uint8_t ExtensionId(const uint8_t* data, uint32_t size) {
  return size > kStartCodeLength ? static_cast<uint8_t>(data[4] >> 4) : 0;
}

}  // namespace SPL_VES
