#include "spl/h264/stream_descriptor.h"

#include <cstdint>
#include <new>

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

// Scanner over the window; a reader at a sync gets every byte from the sync word's first
// byte to the window end.
class NalWalker {
 public:
  NalWalker(const uint8_t* data, uint32_t size) { scanner_.SetData(data, size); }
  const uint8_t* Next() { return scanner_.FindNextSync(); }
  int32_t Size() const {
    const uint32_t n = scanner_.RemainingFromSync();
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
  }

 private:
  H264Parser scanner_;
};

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

bool H264StreamDescriptor::CopyDescription(const uint8_t* start, const uint8_t* end) {
  if (SetData(start, static_cast<uint32_t>(end - start))) return true;
  allocationFailed_ = true;
  return false;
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

  // The first sequence parameter set; a description SEI before it starts the copy.
  const uint8_t* start = nullptr;
  const uint8_t* p = nullptr;
  for (;;) {
    p = walker.Next();
    if (p == nullptr) return false;
    if (aud.Parse(p, walker.Size())) continue;
    if (sei.Parse(p, walker.Size(), nullptr)) {
      if (StartsStreamDescription(sei)) start = p;
      continue;
    }
    if (sps.Parse(p, walker.Size())) break;
    if (subsetSps.Parse(p, walker.Size())) {
      sps.AssignParsed(subsetSps);
      break;
    }
  }
  spsMap[static_cast<uint16_t>(sps.seq_parameter_set_id)] = sps;
  if (start == nullptr) start = p;

  // The first picture parameter set.
  for (;;) {
    p = walker.Next();
    if (p == nullptr) return false;
    if (!subsetSps.IsValid() && subsetSps.Parse(p, walker.Size())) continue;
    if (pps.Parse(p, walker.Size())) break;
  }
  ppsMap[static_cast<uint16_t>(pps.pic_parameter_set_id)] = pps;

  // Further picture parameter sets; the first other NAL unit ends the copy.
  for (;;) {
    p = walker.Next();
    if (p == nullptr) {
      // The parameter sets end the data.
      if (requireSlice || !CopyDescription(start, data + size)) return false;
      SetResult(1);
      return true;
    }
    if (!nal.Parse(p, walker.Size())) return false;
    if (nal.nal_unit_type != kNalPps) break;
    H264HdrPictParSet further;
    if (further.Parse(p, walker.Size())) ppsMap[static_cast<uint16_t>(further.pic_parameter_set_id)] = further;
  }
  if (!CopyDescription(start, p)) return false;
  if (sei.Parse(p, walker.Size(), &sps)) p = walker.Next();

  // The first slice that parses with the parameter sets.
  while (p != nullptr) {
    if (slice.Parse(p, walker.Size(), spsMap, ppsMap)) {
      SetResult(1);
      return true;
    }
    if (!nal.Parse(p, walker.Size())) return false;
    p = walker.Next();
  }
  if (requireSlice) return false;
  SetResult(1);
  return true;
}

}  // namespace SPL_H264
