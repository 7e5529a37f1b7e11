#include "spl/h264/stream_descriptor.h"

#include <cstdint>
#include <map>
#include <new>
#include <vector>

#include "spl/h264/nal_unit.h"
#include "spl/h264/sei.h"
#include "spl/sync_scanners.h"

namespace SPL_H264 {

namespace {

// Scalability, multiview scene and view dependency information SEIs that lead the parameter
// sets of scalable and multiview streams.
bool StartsStreamDescription(const H264HdrSEI& sei) {
  return sei.HasPayloadType(24) || sei.HasPayloadType(38) || sei.HasPayloadType(39);
}

// The bytes of one NAL unit: from its start code up to the next start code.
struct UnitBytes {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// The NAL units of the data in turn. A reader at a unit gets every byte from its start code
// to the data end (the readers find the end of their own unit).
class NalWalker {
 public:
  NalWalker(const uint8_t* data, uint32_t size) : end_(data + size) {
    scanner_.SetData(data, size);
    next_ = scanner_.FindNextSync();
  }
  // Moves to the next unit; false after the last.
  bool Next() {
    unit_ = next_;
    if (unit_ != nullptr) next_ = scanner_.FindNextSync();
    return unit_ != nullptr;
  }
  const uint8_t* Unit() const { return unit_; }
  int32_t Size() const {
    const auto n = static_cast<uint64_t>(end_ - unit_);
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
  }
  UnitBytes Bytes() const { return UnitBytes{unit_, static_cast<uint32_t>((next_ ? next_ : end_) - unit_)}; }

 private:
  H264Parser scanner_;
  const uint8_t* end_;
  const uint8_t* unit_ = nullptr;
  const uint8_t* next_ = nullptr;
};

void Append(std::vector<uint8_t>& out, const UnitBytes& unit) { out.insert(out.end(), unit.data, unit.data + unit.size); }

}  // namespace

bool H264StreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool requireSlice) {
  allocationFailed_ = false;
  try {
    return DetectParameterSets(data, size, requireSlice);
  } catch (const std::bad_alloc&) {
    allocationFailed_ = true;
    return false;
  }
}

bool H264StreamDescriptor::DetectParameterSets(const uint8_t* data, uint32_t size, bool requireSlice) {
  sps.Reset();
  pps.Reset();
  slice.Reset();
  subsetSps.Reset();
  spsMap.clear();
  ppsMap.clear();
  NalWalker walker(data, size);
  H264HdrAccessUD aud;
  H264HdrSEI sei;
  H264HdrNU nal;
  H264HdrSeqParSet readSps;
  H264HdrPictParSet readPps;
  // The bytes of the last set of each id, and of the last description SEI before any SPS.
  std::map<uint16_t, UnitBytes> spsUnits;
  std::map<uint16_t, UnitBytes> ppsUnits;
  UnitBytes descriptionSei;
  uint16_t firstPpsId = 0;

  // Every set before the first slice that parses with them.
  bool sliceFound = false;
  while (walker.Next()) {
    const uint8_t* p = walker.Unit();
    const int32_t n = walker.Size();
    if (!ppsMap.empty()) {
      if (slice.Parse(p, n, spsMap, ppsMap)) {
        sliceFound = true;
        break;
      }
      // Past the first picture parameter set every unit is an H.264 NAL unit.
      if (!nal.Parse(p, n)) return false;
    }
    if (aud.Parse(p, n)) continue;
    if (spsMap.empty() && sei.Parse(p, n, nullptr)) {
      if (StartsStreamDescription(sei)) descriptionSei = walker.Bytes();
      continue;
    }
    bool isSps = readSps.Parse(p, n);
    if (!isSps && !subsetSps.IsValid() && subsetSps.Parse(p, n) && spsMap.empty()) {
      // A stream that opens with a subset SPS takes it as its SPS.
      readSps.AssignParsed(subsetSps);
      isSps = true;
    }
    if (isSps) {
      const auto id = static_cast<uint16_t>(readSps.seq_parameter_set_id);
      spsMap[id] = readSps;
      spsUnits[id] = walker.Bytes();
    } else if (readPps.Parse(p, n) && spsMap.count(static_cast<uint16_t>(readPps.seq_parameter_set_id)) != 0) {
      // A PPS is read against the SPS it names, so, as for a decoder, it counts only once
      // that SPS has come.
      const auto id = static_cast<uint16_t>(readPps.pic_parameter_set_id);
      if (ppsMap.empty()) firstPpsId = id;
      ppsMap[id] = readPps;
      ppsUnits[id] = walker.Bytes();
    }
  }
  if (ppsMap.empty() || (requireSlice && !sliceFound)) return false;

  // The sets the first slice refers to (without a slice, the first PPS and its SPS) describe
  // the stream, with the other PPSs of that SPS. Sets of other SPSs are left out.
  pps = ppsMap[sliceFound ? static_cast<uint16_t>(slice.pic_parameter_set_id) : firstPpsId];
  const auto spsId = static_cast<uint16_t>(pps.seq_parameter_set_id);
  sps = spsMap[spsId];
  std::vector<uint8_t> description;
  Append(description, descriptionSei);
  Append(description, spsUnits[spsId]);
  for (const auto& unit : ppsUnits) {
    if (ppsMap[unit.first].seq_parameter_set_id == spsId) Append(description, unit.second);
  }
  if (!SetData(description.data(), static_cast<uint32_t>(description.size()))) {
    allocationFailed_ = true;
    return false;
  }
  SetResult(1);
  return true;
}

}  // namespace SPL_H264
