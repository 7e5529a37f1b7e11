/*
 * Builds, parses, sizes and writes the avcC record, and derives picture size, aspect ratio and
 * frame rate from its first parsable SPS. Two paths lead in: BuildAvcConfig collects the sets of a
 * stream header and serialises a record into payload_, while Read keeps the stored bytes in raw_
 * and ParseRecord turns their sets into a length-prefixed payload_. Both go through TakeFirstSps
 * and TakeSps, which replace properties_ as a whole. Sizing and writing prefer a non-empty raw_,
 * so building has to clear it. The AvcParameterSet spans point into the caller's bytes or into
 * raw_, which must not change while they are in use.
 */
#include "boxes/sample_entries/avc_config_atom.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "boxes/core/box_time.h"
#include "boxes/core/safe_vector.h"
#include "boxes/sample_entries/avc_parameter_sets.h"
#include "spl/h264/sps.h"

namespace mp4box {

namespace {

using SPL_H264::H264HdrSeqParSet;

constexpr uint32_t kLargestDimension = 0xFFFF;  // sample entry width and height are 16-bit

// Sample aspect ratios of aspect_ratio_idc 0 to 16 (ISO/IEC 14496-10 Table E-1); 0 is
// unspecified and taken as square.
constexpr uint16_t kSampleAspect[17][2] = {{1, 1},   {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                           {24, 11}, {20, 11}, {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                           {64, 33}, {160, 99}, {4, 3},  {3, 2},   {2, 1}};
constexpr uint32_t kExtendedSar = 255;

// Profiles whose record carries the chroma format and bit depths (ISO/IEC 14496-15 §5.3.3.1.2,
// and 244 as other writers do).
bool HasChromaTail(uint8_t profile) {
  return profile == 100 || profile == 110 || profile == 122 || profile == 144 || profile == 244;
}

// Frame period in 100-ns units: two VUI ticks per frame, else by the coded frame height the
// usual 525-line (30 fps) or 625-line (25 fps) rate.
uint64_t SpsFrameDuration(const H264HdrSeqParSet& sps, uint64_t codedHeight) {
  if (sps.vui_parameters_present_flag && sps.timing_info_present_flag && sps.num_units_in_tick != 0 &&
      sps.time_scale != 0) {
    // Two ticks of 10,000,000 units each give the factor. 1001 units at a time scale of 60000 give
    // 333666, which is 29.97 fps. The cast comes first because the product does not fit 32 bits.
    return uint64_t(sps.num_units_in_tick) * 20000000 / sps.time_scale;
  }
  // The height compared is the one before cropping, so it is a multiple of 16; 576, 1088 and other
  // heights get the 25 fps period.
  return codedHeight == 480 || codedHeight == 224 ? 333333 : 400000;
}

// The two overloads let TakeFirstSps walk both the vector of ParseRecord and the SPS map of
// BuildAvcConfig.
const AvcParameterSet& SetOf(const AvcParameterSet& set) { return set; }
const AvcParameterSet& SetOf(const std::pair<const uint32_t, AvcParameterSet>& entry) { return entry.second; }

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Sets go out in ascending key order, the order of the map. Put16 keeps only the low 16 bits of a
// length, so WriteRecord checks the lengths before calling this.
template <class Map>
void PutSets(std::vector<uint8_t>& out, const Map& sets) {
  for (const auto& entry : sets) {
    Put16(out, entry.second.length);
    out.insert(out.end(), entry.second.data, entry.second.data + entry.second.length);
  }
}

// The record of ISO/IEC 14496-15 §5.3.3.1.1 with 4-byte NAL lengths.
int32_t WriteRecord(const AvcParameterSets& sets, const AvcStreamProperties& p, bool forPsp,
                    std::vector<uint8_t>* record) {
  // Seven bytes are fixed: version, profile, compatibility, level, length size and the two set
  // counts. With profile 100, an SPS of 25 bytes and a PPS of 4 the total is 7 + 4 + 27 + 6 = 44.
  // The tail condition has to match the one that writes the tail below.
  uint64_t size = 7 + (HasChromaTail(p.profileIndication) ? 4 : 0);
  bool lengthsFit = true;  // each set behind a 16-bit length
  auto count = [&](const auto& map) {
    for (const auto& s : map) {
      size += 2 + uint64_t(s.second.length);
      lengthsFit = lengthsFit && s.second.length <= 0xFFFF;
    }
  };
  count(sets.sps);
  count(sets.pps);
  if (!lengthsFit) return kNothingToDo;
  std::vector<uint8_t> out;
  try {
    out.reserve(size);
    out.push_back(1);  // configurationVersion
    out.push_back(p.profileIndication);
    // The PSP reader accepts only the first three constraint flags.
    out.push_back(forPsp ? static_cast<uint8_t>(p.constraintSet0 << 7 | p.constraintSet1 << 6 | p.constraintSet2 << 5)
                         : p.profileCompatibility);
    out.push_back(p.levelIndication);
    // The upper six bits are reserved ones; the 3 stands for four-byte NAL lengths.
    out.push_back(0xFC | 3);  // lengthSizeMinusOne
    // The top three bits are reserved ones over a 5-bit count, so two sets give 0xE2. The
    // collectors admit at most 31 SPSs and 255 PPSs, which keeps both counts within their fields.
    out.push_back(static_cast<uint8_t>(0xE0 | sets.sps.size()));
    PutSets(out, sets.sps);
    out.push_back(static_cast<uint8_t>(sets.pps.size()));
    PutSets(out, sets.pps);
    if (HasChromaTail(p.profileIndication)) {
      // TakeSps has masked these values to 2 and 3 bits, so they cannot disturb the reserved ones.
      // 8-bit 4:2:0 video gives 0xFD, 0xF8, 0xF8.
      out.push_back(0xFC | p.chromaFormat);
      out.push_back(0xF8 | p.bitDepthLumaMinus8);
      out.push_back(0xF8 | p.bitDepthChromaMinus8);
      out.push_back(0);  // numOfSequenceParameterSetExt
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (const std::length_error&) {
    return kNoMemory;
  }
  // Swapping last leaves the caller's record as it was on each failure above.
  record->swap(out);
  return kOk;
}

}  // namespace

// Works on a local copy that reaches properties_ only at the end, so a picture over the size limit
// returns kNothingToDo with the earlier properties intact. Success also replaces a rate given
// through SetRate.
int32_t CH264SpecificBoxAtom::TakeSps(const H264HdrSeqParSet& sps) {
  AvcStreamProperties p;
  p.profileIndication = sps.profile_idc;
  p.constraintSet0 = sps.constraint_set0_flag;
  p.constraintSet1 = sps.constraint_set1_flag;
  p.constraintSet2 = sps.constraint_set2_flag;
  p.profileCompatibility = static_cast<uint8_t>(
      sps.constraint_set0_flag << 7 | sps.constraint_set1_flag << 6 | sps.constraint_set2_flag << 5 |
      sps.constraint_set3_flag << 4 | sps.constraint_set4_flag << 3 | sps.constraint_set5_flag << 2 |
      (sps.reserved_zero_2bits & 3));
  p.levelIndication = sps.level_idc;
  p.chromaFormat = static_cast<uint8_t>(sps.chroma_format_idc & 3);
  p.bitDepthLumaMinus8 = static_cast<uint8_t>(sps.bit_depth_luma_minus8 & 7);
  p.bitDepthChromaMinus8 = static_cast<uint8_t>(sps.bit_depth_chroma_minus8 & 7);

  // When field coding is allowed, a map unit row covers 32 luma rows instead of 16: 34 map units
  // give 34 * 16 * 2 = 1088. The 64-bit arithmetic keeps large coded values from wrapping before
  // the limit check.
  const uint64_t fieldFactor = sps.frame_mbs_only_flag ? 1 : 2;
  const uint64_t width = (uint64_t(sps.pic_width_in_mbs_minus1) + 1) * 16;
  const uint64_t height = (uint64_t(sps.pic_height_in_map_units_minus1) + 1) * 16 * fieldFactor;
  if (width > kLargestDimension || height > kLargestDimension) return kNothingToDo;
  uint64_t rect[4] = {0, 0, width, height};
  if (sps.frame_cropping_flag) {
    // CropUnitX and CropUnitY of ISO/IEC 14496-10 §7.4.2.1.1.
    const uint32_t chroma = sps.ChromaArrayType();
    // Crop offsets count chroma-aligned units, not pixels. For 4:2:0 frames of 1920x1088 a bottom
    // offset of 4 removes 4 * 2 = 8 rows and gives the rectangle 0, 0, 1920, 1080; with field
    // coding the unit is 4 rows, so an offset of 2 does the same.
    const uint64_t unitX = chroma == 1 || chroma == 2 ? 2 : 1;
    const uint64_t unitY = (chroma == 1 ? 2 : 1) * fieldFactor;
    const uint64_t left = unitX * sps.frame_crop_left_offset, right = unitX * sps.frame_crop_right_offset;
    const uint64_t top = unitY * sps.frame_crop_top_offset, bottom = unitY * sps.frame_crop_bottom_offset;
    // A crop that leaves no picture is ignored.
    if (left + right < width && top + bottom < height) {
      rect[0] = left;
      rect[1] = top;
      rect[2] = width - right;
      rect[3] = height - bottom;
    }
  }
  for (int i = 0; i < 4; ++i) p.displayRect[i] = static_cast<uint32_t>(rect[i]);

  const uint32_t idc = sps.aspect_ratio_info_present_flag ? sps.aspect_ratio_idc : 0;
  p.aspectRatioIdc = static_cast<uint8_t>(idc);
  if (idc == kExtendedSar) {
    // A zero or oversized term leaves the default 1:1, and so does a reserved idc from 17 to 254,
    // which matches neither branch.
    if (sps.sar_width != 0 && sps.sar_height != 0 && sps.sar_width <= 0xFFFF && sps.sar_height <= 0xFFFF) {
      p.sarWidth = static_cast<uint16_t>(sps.sar_width);
      p.sarHeight = static_cast<uint16_t>(sps.sar_height);
    }
  } else if (idc < 17) {
    p.sarWidth = kSampleAspect[idc][0];
    p.sarHeight = kSampleAspect[idc][1];
  }

  // The timescale rules map frames per second (25, 29.97, ...) to the usual 1000-based values.
  const uint64_t duration = SpsFrameDuration(sps, height);
  // The division in SpsFrameDuration can round down to 0, for example with one unit at a time
  // scale of 40000000. The rate then stays 0, unknown, and the division below is not reached.
  if (duration >= 1) {
    const double framesPerSecond = 10000000.0 / static_cast<double>(duration);
    p.rate = TimescaleFromFrameRate(framesPerSecond, Settings(), sps.time_scale, sps.num_units_in_tick);
    if (Settings().valid == 0) p.rate /= 2;
  }
  properties_ = p;
  return kOk;
}

// A set that does not parse yields kNullArgument and the loop moves on; another failure, such as
// kNoMemory, ends it at once. The first set that parses decides the result, even when TakeSps
// rejects it.
template <class Sets>
int32_t CH264SpecificBoxAtom::TakeFirstSps(const Sets& sets) {
  for (const auto& entry : sets) {
    H264HdrSeqParSet sps;
    const int32_t status = ParseSequenceParameterSet(SetOf(entry), &sps);
    if (status != kNullArgument) return status < 0 ? status : TakeSps(sps);
  }
  return kNullArgument;
}

// Changes only properties_, not the payload. The callback returns false to go on to the next NAL
// unit and true to stop at the first SPS that parses, whatever TakeSps makes of it.
int32_t CH264SpecificBoxAtom::FillFromSps(const uint8_t* annexB, uint32_t length) {
  int32_t status = kNullArgument;
  ForEachNalUnit(annexB, length, [&](const uint8_t* nal, uint32_t size) {
    if (size > SPL::BitstreamReader::kMaxSize) return false;
    H264HdrSeqParSet sps;
    if (!sps.Parse(nal, static_cast<int32_t>(size))) return false;
    status = TakeSps(sps);
    return true;
  });
  return status;
}

// The pointer refers to payload_ itself and holds only until the next build or read. `out` may be
// null to ask for the length alone, and is untouched when there are no bytes.
uint32_t CH264SpecificBoxAtom::GetPayload(const uint8_t** out) const {
  if (payload_.empty()) return 0;
  if (out != nullptr) *out = payload_.data();
  return static_cast<uint32_t>(payload_.size());
}

int32_t BuildAvcConfig(CH264SpecificBoxAtom& avcC, uint32_t codec, const uint8_t* data, uint32_t length) {
  if (data == nullptr) return kNoMemory;
  AvcParameterSets sets;
  // This value survives when the codec matches neither form, and the check below returns it.
  int32_t status = kNothingToDo;
  if (codec == FourCC("h264")) status = CollectAnnexBParameterSets(data, length, &sets);
  if (codec == FourCC("avc ")) status = CollectLengthPrefixedParameterSets(data, length, &sets);
  if (status < 0) return status;
  // Has to come before WriteRecord, which takes profile, level and chroma format from properties_.
  status = avcC.TakeFirstSps(sets.sps);
  if (status < 0) return status;
  // Write would prefer old record bytes to the new payload, so they go first. The 3 agrees with
  // the four-byte lengths that WriteRecord declares.
  avcC.raw_.clear();
  avcC.lengthSizeMinusOne_ = 3;
  return WriteRecord(sets, avcC.properties_, avcC.Settings().bISForSonyPSP != 0, &avcC.payload_);
}

int32_t CH264SpecificBoxAtom::ParseRecord() {
  const uint64_t n = raw_.size();
  // Six bytes reach as far as the SPS count; later reads are checked one by one.
  if (n < 6) return kNothingToDo;
  lengthSizeMinusOne_ = raw_[4] & 3;
  const uint32_t lengthSize = lengthSizeMinusOne_ + 1u;
  std::vector<AvcParameterSet> sets;
  uint64_t pos = 5;
  uint32_t count = raw_[pos++] & 31;
  uint32_t spsCount = count;
  // The first pass reads the SPSs and the second the PPSs, whose count byte lies between the
  // groups. Bytes after the last PPS are not examined but stay in raw_.
  for (int group = 0; group < 2; ++group) {
    for (uint32_t i = 0; i < count; ++i) {
      if (pos + 2 > n) return kNothingToDo;
      const uint32_t size = static_cast<uint32_t>(raw_[pos] << 8 | raw_[pos + 1]);
      // A set must also fit the record's own NAL length field: with one-byte lengths a size of 300
      // fails, as 300 >> 8 is 1. Four-byte lengths skip that test, because shifting a 32-bit value
      // by 32 is undefined.
      if (pos + 2 + size > n || (lengthSize < 4 && size >> (8 * lengthSize) != 0)) return kNothingToDo;
      if (TryPush(sets, AvcParameterSet{raw_.data() + pos + 2, size}) < 0) return kNoMemory;
      pos += 2 + size;
    }
    if (group == 0) {
      if (pos >= n) return kNothingToDo;
      count = raw_[pos++];
    }
  }
  uint64_t payloadSize = 0;
  for (const AvcParameterSet& s : sets) payloadSize += lengthSize + uint64_t(s.length);
  std::vector<uint8_t> payload;
  if (TryResize(payload, payloadSize) < 0) return kNoMemory;
  uint8_t* out = payload.data();
  for (const AvcParameterSet& s : sets) {
    // The length goes out most significant byte first: with two-byte fields, 0x0119 is shifted by
    // 8 and then by 0, giving 01 19.
    for (uint32_t b = 0; b < lengthSize; ++b) *out++ = static_cast<uint8_t>(s.length >> (8 * (lengthSize - 1 - b)));
    if (s.length != 0) std::memcpy(out, s.data, s.length);
    out += s.length;
  }
  payload_.swap(payload);
  // Drops the PPSs so that only SPSs are tried. payload_ is already replaced and stays so even if
  // no SPS parses.
  sets.resize(spsCount);
  return TakeFirstSps(sets);
}

int32_t CH264SpecificBoxAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  std::vector<uint8_t> raw;
  if (TryResize(raw, reader.Left()) < 0) return kNoMemory;
  reader.Bytes(raw.data(), raw.size());
  const int32_t status = reader.Finish();
  if (status < 0) return status;
  // ParseRecord works on raw_, so the bytes move in first, and only after the stream read has
  // succeeded. A record that then fails to parse remains in raw_.
  raw_.swap(raw);
  return ParseRecord();
}

int32_t CH264SpecificBoxAtom::CalculateSize() {
  const int32_t status = CMP4BaseAtom::CalculateSize();
  // Has to pick the same buffer as Write, or the size in the header would not match the bytes that
  // follow.
  return status < 0 ? status : AddToSize(raw_.empty() ? payload_.size() : raw_.size());
}

int32_t CH264SpecificBoxAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  const std::vector<uint8_t>& bytes = raw_.empty() ? payload_ : raw_;
  writer.Bytes(bytes.data(), bytes.size());
  return FinishWrite(writer);
}

}  // namespace mp4box
