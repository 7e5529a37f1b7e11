/*
 * Gathers the SPS and PPS spans of a stream header from either of two layouts, and parses a single
 * span on demand. The collectors copy no set bytes, so `data` must outlive the maps they fill. The
 * Annex B collector parses NAL units to learn their ids, while the length-prefixed one stores its
 * two sets unparsed under id 0. ParseSequenceParameterSet puts back the start code that the spans
 * lack.
 */
#include "boxes/sample_entries/avc_parameter_sets.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "boxes/core/box_status.h"

namespace mp4box {

namespace {

// Counts the configuration record can hold (5 and 8 bits).
constexpr size_t kMaxSpsCount = 31;
constexpr size_t kMaxPpsCount = 255;

AvcParameterSet WithoutStartCode(const uint8_t* nal, uint32_t length) {
  // A unit of 20 bytes with a 3-byte start code becomes a span of 17 bytes.
  const uint32_t prefix = SPL_H264::StartCodeLength(nal);
  return AvcParameterSet{nal + prefix, length - prefix};
}

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

int32_t CollectAnnexBParameterSets(const uint8_t* data, uint32_t length, AvcParameterSets* sets) {
  int32_t status = kOk;
  try {
    ForEachNalUnit(data, length, [&](const uint8_t* nal, uint32_t size) {
      if (size > SPL::BitstreamReader::kMaxSize) return false;
      const int32_t n = static_cast<int32_t>(size);
      SPL_H264::H264HdrSeqParSet sps;
      SPL_H264::H264HdrPictParSet pps;
      // The PPS parser is tried only when the SPS parser refuses the unit; a unit that is neither
      // is passed over. Returning false keeps the walk going to the last unit.
      if (sps.Parse(nal, n)) {
        sets->sps[sps.seq_parameter_set_id] = WithoutStartCode(nal, size);
      } else if (pps.Parse(nal, n)) {
        sets->pps[{pps.seq_parameter_set_id, pps.pic_parameter_set_id}] = WithoutStartCode(nal, size);
      }
      return false;
    });
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (const std::length_error&) {
    return kNoMemory;
  }
  // Checked after equal keys have merged, so 40 SPSs that share one id count as one.
  if (sets->sps.size() > kMaxSpsCount || sets->pps.size() > kMaxPpsCount) status = kNothingToDo;
  return status;
}

int32_t CollectLengthPrefixedParameterSets(const uint8_t* data, uint32_t length, AvcParameterSets* sets) {
  if (data == nullptr) return kNullArgument;
  if (length < 4) return kNullArgument;
  const uint64_t spsLength = ReadU16(data);
  // The second 2 is the PPS length field, which is read next. Sets of 10 and 4 bytes need 2 + 10 +
  // 2 + 4 = 18 bytes in all.
  if (2 + spsLength + 2 > length) return kNothingToDo;
  const uint64_t ppsLength = ReadU16(data + 2 + spsLength);
  if (2 + spsLength + 2 + ppsLength > length) return kNothingToDo;
  if (spsLength == 0) return kNullArgument;
  try {
    sets->sps[0] = AvcParameterSet{data + 2, static_cast<uint32_t>(spsLength)};
    // An empty PPS is left out, so the record counts no PPS instead of one of length 0.
    if (ppsLength != 0) sets->pps[{0, 0}] = AvcParameterSet{data + 4 + spsLength, static_cast<uint32_t>(ppsLength)};
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

int32_t ParseSequenceParameterSet(const AvcParameterSet& set, SPL_H264::H264HdrSeqParSet* sps) {
  static constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
  if (set.length == 0 || set.length > SPL::BitstreamReader::kMaxSize) return kNullArgument;
  std::vector<uint8_t> annexB;
  try {
    annexB.resize(sizeof(kStartCode) + set.length);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  std::memcpy(annexB.data(), kStartCode, sizeof(kStartCode));
  std::memcpy(annexB.data() + sizeof(kStartCode), set.data, set.length);
  return sps->Parse(annexB.data(), static_cast<int32_t>(annexB.size())) ? kOk : kNullArgument;
}

}  // namespace mp4box
