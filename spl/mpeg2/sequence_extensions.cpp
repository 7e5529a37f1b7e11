/*
 * Parses the two sequence-level extensions and derives profile, level, chroma format and bit rate
 * from their raw codes. Both parsers share IsExtension, because the start code B5 alone does not
 * tell which extension follows. SequenceBitRate joins the two parts of the rate, which are split
 * between the sequence header and its extension.
 */
#include "spl/mpeg2/sequence_extensions.h"

#include "spl/bitstream_reader.h"
#include "spl/mpeg2/start_codes.h"

namespace SPL_VES {

namespace {

// With this bit set the byte has no separate profile and level digits and must be looked up whole.
constexpr uint8_t kEscapeBit = 0x80;

// The escaped profile_and_level_indication values of ISO/IEC 13818-2 Table 8-1 (4:2:2 and
// multi-view profiles).
struct EscapedIndication {
  uint8_t indication;
  uint32_t profile;
  uint32_t level;
};
constexpr EscapedIndication kEscaped[] = {
    {128, k422, 0}, {130, k422, kHighLevel}, {133, k422, kMainLevel},
    {138, kMultiView, kHighLevel}, {139, kMultiView, kHigh1440}, {141, kMultiView, kMainLevel},
    {142, kMultiView, kLow},
};

// Splits the indication into the enum values of the header. A code that is not recognised leaves 0
// in the part concerned, and the extension can still be valid.
void SetProfileAndLevel(uint8_t indication, uint32_t* profile, uint32_t* level) {
  *profile = 0;
  *level = 0;
  // Example: 133 has the top bit set and matches the row for k422 at kMainLevel; an unlisted value
  // such as 129 leaves both results 0.
  if (indication & kEscapeBit) {
    for (const EscapedIndication& row : kEscaped) {
      if (row.indication == indication) {
        *profile = row.profile;
        *level = row.level;
      }
    }
    return;
  }
  // The stream's numbers fall as the profile or level rises, while the enums rise, so they cannot
  // be copied. Example: 0x48 has profile digit 4 and level digit 8, giving kMain and kMainLevel.
  switch ((indication >> 4) & 7) {
    case 1: *profile = kHigh; break;
    case 2: *profile = kSpatial; break;
    case 3: *profile = kSnr; break;
    case 4: *profile = kMain; break;
    case 5: *profile = kSimple; break;
    default: break;
  }
  switch (indication & 0xF) {
    case 4: *level = kHighLevel; break;
    case 6: *level = kHigh1440; break;
    case 8: *level = kMainLevel; break;
    case 10: *level = kLow; break;
    case 5:  // level 5 only exists with the Main profile
      *level = 5;
      *profile = kMain;
      break;
    default: break;
  }
}

// The bytes begin with the extension start code and the identifier.
bool IsExtension(const uint8_t* data, uint32_t size, uint8_t id) {
  return HasStartCode(data, size, kExtensionStartCode) && ExtensionId(data, size) == id;
}

}  // namespace

bool VESSeqExt::Parse(const uint8_t* data, uint32_t size, bool) {
  Reset();
  // The fields take 48 bits after the start code, ten bytes in all, so nine bytes pass here but
  // are left to the overrun check below.
  if (data == nullptr || size < kMinSize) return SetNeedsMoreData();
  if (!IsExtension(data, size, kSequenceExtensionId)) return SetInvalid();
  SPL::BitstreamReader r(false);
  r.Init(data + kStartCodeLength, size - kStartCodeLength);
  r.SkipBits(4);
  profile_and_level_indication = static_cast<uint8_t>(r.GetBits(8));
  progressive_sequence = static_cast<uint8_t>(r.GetBits(1));
  chroma_format = static_cast<uint8_t>(r.GetBits(2));
  horizontal_size_extension = static_cast<uint8_t>(r.GetBits(2));
  vertical_size_extension = static_cast<uint8_t>(r.GetBits(2));
  bit_rate_extension = static_cast<uint16_t>(r.GetBits(12));
  marker_bit = static_cast<uint8_t>(r.GetBits(1));
  // A zero marker is refused whatever the caller passes as the third argument, which this Parse
  // ignores.
  if (marker_bit == 0) return SetInvalid();
  vbv_buffer_size_extension = static_cast<uint8_t>(r.GetBits(8));
  low_delay = static_cast<uint8_t>(r.GetBits(1));
  frame_rate_extension_n = static_cast<uint8_t>(r.GetBits(2));
  frame_rate_extension_d = static_cast<uint8_t>(r.GetBits(5));
  SetProfileAndLevel(profile_and_level_indication, &profile, &level);
  // Code 0 is reserved, so chromaFormat stays 0 while chroma_format keeps the raw code.
  if (chroma_format >= 1 && chroma_format <= 3) chromaFormat = chroma_format;
  if (r.IsOverrun()) return SetNeedsMoreData();
  return SetValid();
}

uint64_t SequenceBitRate(const VESSeqHdr& header, const VESSeqExt* extension) {
  uint64_t value = header.bit_rate_value;
  // The header's value has 18 bits, so the extension goes directly above it. Example: 20000 alone
  // gives 8,000,000 bit/s; with an extension of 1 it is (262144 + 20000) · 400 = 112,857,600. The
  // full 30 bits times 400 need more than 32 bits, hence uint64_t.
  if (extension != nullptr && extension->IsValid()) value |= uint64_t{extension->bit_rate_extension} << 18;
  return value * 400;
}

bool VESHdrSeqDisplayExt::Parse(const uint8_t* data, uint32_t size, bool strict) {
  Reset();
  if (data == nullptr || size < kMinSize) return SetNeedsMoreData();
  if (!IsExtension(data, size, kSequenceDisplayExtensionId)) return SetInvalid();
  SPL::BitstreamReader r(false);
  r.Init(data + kStartCodeLength, size - kStartCodeLength);
  r.SkipBits(4);
  video_format = static_cast<uint8_t>(r.GetBits(3));
  colour_description = static_cast<uint8_t>(r.GetBits(1));
  // The colour fields add 24 bits and move the sizes behind them, so the header then needs 12
  // bytes rather than 9. Without them the three values stay 0.
  if (colour_description) {
    colour_primaries = static_cast<uint8_t>(r.GetBits(8));
    transfer_characteristics = static_cast<uint8_t>(r.GetBits(8));
    matrix_coefficients = static_cast<uint8_t>(r.GetBits(8));
  }
  display_horizontal_size = static_cast<uint16_t>(r.GetBits(14));
  marker_bit = static_cast<uint8_t>(r.GetBits(1));
  if (strict && marker_bit == 0) return SetInvalid();
  display_vertical_size = static_cast<uint16_t>(r.GetBits(14));
  if (r.IsOverrun()) return SetNeedsMoreData();
  return SetValid();
}

}  // namespace SPL_VES
