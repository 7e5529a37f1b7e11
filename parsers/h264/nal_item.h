// The NAL units of an H.264 Annex B stream as the access-unit parser sees them: each unit
// with a valid header becomes one item, classified once over its own bytes, in stream order,
// so that parameter sets take effect exactly where they stand in the stream.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "parsers/framework/frame_clock.h"
#include "spl/h264/pps.h"
#include "spl/h264/sei.h"
#include "spl/h264/slice.h"
#include "spl/h264/sps.h"

enum class H264NalKind : uint8_t {
  kSps,
  kPps,
  kSlice,
  kSei,
  kAud,
  kFiller,
  kOther,    // any other valid NAL unit; always kept
  kDropped,  // invalid header, or a slice whose parameter sets are unknown
};

struct H264NalItem {
  uint64_t position = 0;  // stream position of the first start-code byte
  uint32_t size = 0;      // start code included
  uint8_t startCodeLength = 0;
  uint8_t nalType = 0;
  H264NalKind kind = H264NalKind::kDropped;
  bool startsAccessUnit = false;  // may only open an access unit (7.4.1.2.3)
  // A parameter set identical to one of the leading sets (the sample entry's) and to the set
  // stored under its id: leaving it out changes nothing for a decoder.
  bool repeatsSampleEntry = false;
  // Slices.
  uint8_t sliceType = 0;
  bool idr = false;
  bool resetsMemory = false;  // memory_management_control_operation 5
  ClockStep framePeriod;      // from the slice's sequence parameter set
  uint32_t reorderDepth = 0;  // pictures the decoder may hold back before output
  // SEI.
  bool recoveryPoint = false;
  float durationFactor = 0;  // picture-timing factor; 0 without picture timing
};

class CH264NalClassifier {
 public:
  // Classifies the NAL unit [data, data + size) (start code included). Parameter sets that
  // parse are stored, replacing those with the same id. A slice is parsed into `slice`, with
  // its active sets in sps and pps (valid until the next call). -29 when a set cannot be
  // stored; classifying the same bytes again then gives the same result.
  int32_t Classify(const uint8_t* data, uint32_t size, H264NalItem& item);
  // Classifies a slice from the first `size` bytes of its NAL unit when they settle it: true
  // with the item Classify would give for the whole unit; false, with nothing changed, when
  // the unit is no slice or its header may read further.
  bool ClassifySliceHead(const uint8_t* data, uint32_t size, H264NalItem& item);
  void Reset();

  const SPL_H264::H264HdrSlice& Slice() const { return slice; }
  const SPL_H264::H264HdrSeqParSet* SliceSps() const { return sliceSps; }
  const SPL_H264::H264HdrPictParSet* SlicePps() const { return slicePps; }

 private:
  // The bytes of the parameter sets of one kind as stored, by id: a set that repeats the
  // stored one needs no parsing, and only such a repeat can be left out of a sample without
  // changing what a decoder holds.
  struct StoredSets {
    std::map<uint16_t, std::vector<uint8_t>> payloadById;
    int32_t lastId = -1;  // the id stored last
    bool lastInSampleEntry = false;
  };

  int32_t ClassifyParameterSet(const uint8_t* data, uint32_t size, H264NalItem& item);
  void ClassifySlice(const uint8_t* data, uint32_t size, H264NalItem& item);
  // Reads the slice header as far as the fields the items use.
  bool ParseSliceFields(const uint8_t* data, uint32_t size);
  // Takes the slice just parsed as the item's, with its active sets.
  void AdoptSlice(H264NalItem& item);
  int32_t ClassifySei(const uint8_t* data, uint32_t size, H264NalItem& item);
  // Whether the payload is one of the sets before the first slice; recorded while no slice
  // has been seen.
  bool InSampleEntry(const uint8_t* payload, uint32_t size);

  SPL_H264::SeqParSetMap spsById;
  SPL_H264::PictParSetMap ppsById;
  SPL_H264::H264HdrSeqParSet parsedSps;
  SPL_H264::H264HdrPictParSet parsedPps;
  SPL_H264::H264HdrSEI sei;
  SPL_H264::H264HdrSlice slice;
  const SPL_H264::H264HdrSeqParSet* sliceSps = nullptr;
  const SPL_H264::H264HdrPictParSet* slicePps = nullptr;
  int32_t seiSpsId = -1;  // the set an SEI is read with: the last one stored or activated
  StoredSets storedSps, storedPps;
  // Values derived from the active sequence parameter set, valid while derivedFrom is it.
  const SPL_H264::H264HdrSeqParSet* derivedFrom = nullptr;
  ClockStep derivedFramePeriod;
  uint32_t derivedReorderDepth = 0;
  bool sliceSeen = false;
  std::vector<std::vector<uint8_t>> sampleEntrySets;  // payloads of the leading parameter sets
};

// Pictures a decoder may hold before output: max_num_reorder_frames when the stream gives it,
// else the DPB size of the level (ISO/IEC 14496-10, A.3.1), at most 16.
uint32_t H264ReorderDepth(const SPL_H264::H264HdrSeqParSet& sps);
