/*
 * Parses an H.263 picture header into H263PictureFields and derives size and tick from the fields.
 * Parse takes one of two branches by source_format: the short header, or the extended one, whose
 * optional part is present only when ufep is 1. The getters test the same conditions before they
 * use extended fields. Most reads go unchecked one by one; running out of data is caught at the
 * fixed marker bits and once more at the end.
 */
#include "spl/h263/picture_header.h"

#include <initializer_list>

#include "spl/bitstream_reader.h"

namespace SPL_H263 {

using SPL::BitstreamReader;
using SPL::HeaderState;

namespace {

constexpr int64_t kStandardTick = 333666;  // 10^7 × 1001 / 30000, truncated
constexpr uint32_t kStartCodeBits = 22;

// The start code is 22 bits long, so the low two bits of the third byte already belong to
// temporal_reference; 0x80 to 0x83 all match.
bool IsPictureStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && (p[2] & 0xFC) == 0x80; }

// The picture sizes of source formats 1 to 5 (sub-QCIF to 16CIF).
constexpr int32_t kWidths[] = {0, 128, 176, 352, 704, 1408};
constexpr int32_t kHeights[] = {0, 96, 144, 288, 576, 1152};

template <typename T>
void Read(BitstreamReader& r, uint32_t bits, T* field) {
  *field = static_cast<T>(r.GetBits(bits));
}

// Fixed bits that must hold `value`; an overrun is data still to come.
HeaderState Expect(BitstreamReader& r, uint32_t bits, uint32_t value) {
  const uint32_t read = r.GetBits(bits);
  // Tested before the value, because a marker that is only partly there proves nothing about the
  // stream.
  if (r.IsOverrun()) return HeaderState::kNeedsMoreData;
  return read == value ? HeaderState::kValid : HeaderState::kInvalid;
}

}  // namespace

void H263HdrPicture::Reset() {
  BaseHeaderSimple::Reset();
  // Assigning through the base class restores the default of every picture field and leaves the
  // header state to BaseHeaderSimple.
  static_cast<H263PictureFields&>(*this) = H263PictureFields();
}

bool H263HdrPicture::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  // Three bytes are enough to refuse a wrong start code, so that is decided before more data is
  // asked for.
  if (size < 3) return SetNeedsMoreData();
  if (!IsPictureStartCode(data)) return SetInvalid();
  // The fields up to source_format take 22 + 8 + 2 + 3 + 3 = 38 bits. Five bytes hold them all, so
  // the checks down to source_format judge real data.
  if (size <= 4) return SetNeedsMoreData();
  BitstreamReader r(false);
  r.Init(data, size);
  r.SkipBits(kStartCodeBits);
  Read(r, 8, &temporal_reference);
  if (r.GetBit() != 1 || r.GetBit() != 0) return SetInvalid();
  Read(r, 1, &split_screen_indicator);
  Read(r, 1, &document_camera_indicator);
  Read(r, 1, &full_picture_freeze_release);
  Read(r, 3, &source_format);
  if (source_format == 0 || source_format == 6) return SetInvalid();
  if (source_format != kExtendedPtype) {
    Read(r, 1, &picture_coding_type);
    Read(r, 1, &unrestricted_motion_vector);
    Read(r, 1, &syntax_based_arithmetic_coding);
    Read(r, 1, &advanced_prediction);
    Read(r, 1, &pb_frames);
    // The short header knows only these two types; pb_frames is stored but does not change
    // picture_type.
    picture_type = picture_coding_type == 0 ? kPictureI : kPictureP;
    r.SkipBits(5);  // PQUANT
  } else {
    Read(r, 3, &ufep);
    // The options are sent when ufep is 1 and kept from the last such header when it is 0.
    if (ufep > 1) return SetInvalid();
    if (ufep == 1) {
      Read(r, 3, &extended_source_format);
      Read(r, 1, &custom_pcf);
      for (uint8_t* mode : {&umv_mode, &sac_mode, &ap_mode, &advanced_intra_coding, &deblocking_filter,
                            &slice_structured, &reference_picture_selection, &independent_segment_decoding,
                            &alternative_inter_vlc, &modified_quantization}) {
        Read(r, 1, mode);
      }
      // Closes the optional part: a one followed by three zeros.
      const HeaderState state = Expect(r, 4, 0x8);
      if (state != HeaderState::kValid) return SetState(state);
    }
    Read(r, 3, &extended_picture_coding_type);
    Read(r, 1, &reference_picture_resampling);
    Read(r, 1, &reduced_resolution_update);
    Read(r, 1, &rounding_type);
    // Codes 0 to 5 become kPictureI to kPictureEP; codes 6 and 7 give 0, no known type, without
    // failing the parse.
    picture_type = extended_picture_coding_type <= 5 ? extended_picture_coding_type + 1u : 0u;
    const HeaderState state = Expect(r, 3, 0x1);
    if (state != HeaderState::kValid) return SetState(state);
  }
  if (r.GetBit()) r.SkipBits(2);  // CPM and PSBI
  // These fields follow the CPM bit in the stream, so they cannot be read together with the
  // options above that announce them.
  if (source_format == kExtendedPtype && ufep == 1) {
    if (extended_source_format == kCustomFormat) {
      Read(r, 4, &pixel_aspect_ratio_code);
      Read(r, 9, &picture_width_indication);
      const HeaderState state = Expect(r, 1, 1);
      if (state != HeaderState::kValid) return SetState(state);
      Read(r, 9, &picture_height_indication);
      // Code 15 means that the pixel aspect ratio is sent explicitly as two bytes.
      if (pixel_aspect_ratio_code == 15) {
        Read(r, 8, &par_width);
        Read(r, 8, &par_height);
      }
    }
    if (custom_pcf) {
      Read(r, 1, &clock_conversion_code);
      Read(r, 7, &clock_divisor);
    }
  }
  // Catches an overrun in the reads since the last marker. The short header has no marker at all
  // and relies on this test alone.
  return r.IsOverrun() ? SetNeedsMoreData() : SetValid();
}

uint8_t H263HdrPicture::SizeFormat() const {
  if (source_format != kExtendedPtype) return source_format;
  // With ufep 0 the size was given by an earlier header, which this object does not hold, so there
  // is none to report.
  return ufep == 1 ? extended_source_format : 0;
}

int32_t H263HdrPicture::GetWidth() const {
  const uint8_t format = SizeFormat();
  // The width is stored minus one and the height is not, both in units of 4 pixels: 179 and 144
  // stand for 720 x 576.
  if (format == kCustomFormat) return (picture_width_indication + 1) * 4;
  return format >= 1 && format <= 5 ? kWidths[format] : 0;
}

int32_t H263HdrPicture::GetHeight() const {
  const uint8_t format = SizeFormat();
  if (format == kCustomFormat) return picture_height_indication * 4;
  return format >= 1 && format <= 5 ? kHeights[format] : 0;
}

int64_t H263HdrPicture::GetFrameDuration() const {
  // A divisor of 0 gives no usable clock, so the standard tick is returned.
  if (!HasCustomClock() || clock_divisor == 0) return kStandardTick;
  // 10^7 × divisor × (1000 or 1001) / 1,800,000 in whole 100-ns units, without rounding the
  // clock to whole hertz first.
  const int64_t divisor = int64_t{clock_divisor} * (clock_conversion_code ? 1001 : 1000);
  // Divisor 60 with the 1001 factor gives 600,600,000,000 / 1,800,000 = 333,666, equal to
  // kStandardTick. The product needs 64 bits.
  return 10000000 * divisor / 1800000;
}

}  // namespace SPL_H263
