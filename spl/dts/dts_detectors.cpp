/*
 * Decides whether a block of bytes holds a DTS core or DTS-HD stream and, on success, copies one
 * frame into the detector. The core path hands its parsing and comparison to the shared
 * consistency rule, while the DTS-HD path runs its own search and distance check. Both leave
 * framePosition pointing into the caller's data, so it is usable only while that data lives.
 */
#include "spl/dts/dts_detectors.h"

#include "spl/consistency_rule.h"
#include "spl/dts/dts_scanners.h"

namespace SPL_DTS {

namespace {

// The core frames' part of the consistency rule; remembers the last sync it parsed at.
struct CoreFormat {
  // The rule takes the format by const reference, so the position gets out through this pointer.
  const uint8_t** lastSync;
  bool Parse(DTSHdr& h, const uint8_t* p, uint32_t size) const {
    *lastSync = p;
    return h.Parse(p, ReadableSize(size));
  }
  uint32_t FrameSize(const DTSHdr& h) const { return h.GetFrameBytes(); }
  bool Consistent(const DTSHdr& a, const DTSHdr& b) const { return !HeadersDiffer(a, b); }
};

// Copies up to `bytes` of the frame at `frame`, cut at the end of the data.
bool CopyFrame(SPL::BaseStreamDetector& detector, const uint8_t* data, int32_t size, const uint8_t* frame,
               uint32_t bytes) {
  // `frame` must lie within the data, or the difference would wrap to a huge count.
  const uint64_t left = static_cast<uint64_t>(data + size - frame);
  return detector.SetData(frame, bytes < left ? bytes : static_cast<uint32_t>(left));
}

}  // namespace

bool DTSStreamDescriptor::Detect(const uint8_t* data, int32_t size, bool strict) {
  if (data == nullptr || size <= 0) return false;
  DTSParser scanner;
  const uint8_t* lastSync = nullptr;
  if (!SPL::DetectByConsistency(scanner, data, static_cast<uint32_t>(size), strict, CoreFormat{&lastSync}, header)) {
    // Set on failure as well: the last sync at which a header was tried, or null if none was
    // found.
    framePosition = lastSync;
    return false;
  }
  framePosition = lastSync;
  if (!CopyFrame(*this, data, size, framePosition, header.GetFrameBytes())) return false;
  SetResult(1);
  return true;
}

bool DTSHDStreamDescriptor::Detect(const uint8_t* data, int32_t size, bool strict) {
  if (data == nullptr || size <= 0) return false;
  DTSHDParser scanner;
  scanner.SetData(data, static_cast<uint32_t>(size));
  const uint8_t* p = nullptr;
  DTSHDFrame working;
  for (;;) {
    p = scanner.FindNextSync();
    if (p == nullptr) return false;
    framePosition = p;
    if (working.Parse(p, ReadableSize(scanner.RemainingFromSync()))) break;
    // A frame that is merely cut short ends the search with framePosition on it; any other failure
    // is taken as a false sync and the search goes on.
    if (working.incomplete) return false;
  }
  const bool coreOnly = working.core.IsValid() && !working.GetFirstValidSubStream().IsValid();
  if (strict && coreOnly) {
    const uint64_t frameSize = working.GetFrameSize();
    for (uint32_t n = 1; n <= 4; ++n) {
      scanner.Skip(ReadableSize(working.GetFrameSize()));
      const uint8_t* q = scanner.FindNextSync();
      // Distances are measured from the first frame: with frames of 1006 bytes the syncs must lie
      // at 1006, 2012, 3018 and 4024.
      if (q == nullptr || static_cast<uint64_t>(q - p) != n * frameSize) return false;
      if (!working.Parse(q, ReadableSize(scanner.RemainingFromSync()))) {
        if (!working.incomplete) framePosition = q;
        return false;
      }
    }
  }
  frame = working;
  if (!CopyFrame(*this, data, size, framePosition, frame.GetFrameSize())) return false;
  SetResult(1);
  return true;
}

}  // namespace SPL_DTS
