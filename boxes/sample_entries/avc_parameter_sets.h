// The H.264 parameter sets of a stream header, collected for an AVC decoder configuration
// record: from Annex B bytes (start codes) or from the length-prefixed form of one SPS and one
// PPS. Each set is kept as a span of the caller's bytes (NAL header byte first, no start code).
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "spl/h264/pps.h"
#include "spl/h264/sps.h"

namespace mp4box {

struct AvcParameterSet {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

struct AvcParameterSets {
  // Keyed by seq_parameter_set_id, and by (seq_parameter_set_id, pic_parameter_set_id): a later
  // set with the same key replaces the earlier one.
  std::map<uint32_t, AvcParameterSet> sps;
  std::map<std::pair<uint32_t, uint32_t>, AvcParameterSet> pps;
};

// Calls fn(nal, length) for each NAL unit of Annex B bytes: `nal` at its start code, `length`
// up to the next start code without the zero bytes in front of it. Stops when fn returns true.
template <class Fn>
void ForEachNalUnit(const uint8_t* data, uint32_t length, Fn fn);

// Every SPS and PPS of Annex B bytes. kNothingToDo when there are more sets than a
// configuration record can count (31 SPSs, 255 PPSs); kNoMemory when they cannot be kept.
int32_t CollectAnnexBParameterSets(const uint8_t* data, uint32_t length, AvcParameterSets* sets);

// One SPS and one PPS, each a 16-bit big-endian length followed by its bytes. kNothingToDo when
// the lengths run past `length`; kNullArgument when there is no SPS.
int32_t CollectLengthPrefixedParameterSets(const uint8_t* data, uint32_t length, AvcParameterSets* sets);

// Parses a set kept without its start code: kNullArgument when it does not parse, kNoMemory
// when it cannot be copied for the reader.
int32_t ParseSequenceParameterSet(const AvcParameterSet& set, SPL_H264::H264HdrSeqParSet* sps);

}  // namespace mp4box

#include "boxes/sample_entries/avc_parameter_sets_inl.h"
