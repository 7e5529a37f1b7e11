// The consistency rule of the frame-based audio detectors with the differences of the AAC
// detectors: in relaxed mode (strict other than 1) the first header must start the data, and
// a stream whose frames end without a further sync is accepted; on acceptance after a
// consistent pair the frame at the last sync is reported for the detector's copy, and on any
// acceptance the first frame of the run.
#pragma once

#include <cstdint>

#include "spl/consistency_rule.h"
#include "spl/sync_scanner_base.h"

namespace SPL_AAC {

struct FrameRunResult {
  bool accepted = false;
  const uint8_t* frame = nullptr;  // the frame to copy; none when accepted without a copy
  uint32_t frameBytes = 0;         // its size, cut at the end of the data; 0 without a frame
  const uint8_t* firstFrame = nullptr;  // the first frame whose header parsed
  uint32_t firstFrameBytes = 0;         // its size, cut at the end of the data
};

// Format supplies Parse(Header&, const uint8_t* p, uint32_t size), with size the bytes from
// the sync to the end of the data, FrameSize and Consistent as for SPL::DetectByConsistency.
template <class Header, class Format>
FrameRunResult DetectFrameRun(SPL::BaseParserSimple& scanner, const uint8_t* data, uint32_t size,
                              uint32_t strict, const Format& format, Header& stored) {
  // What the walk parsed first and last: after a failed walk, a last header that parsed means
  // that no further sync followed it.
  struct Traced {
    const Format& format;
    mutable const uint8_t* lastSync;
    mutable bool lastParsed;
    mutable uint32_t lastFrameSize;
    mutable const uint8_t* firstFrame;
    mutable uint32_t firstFrameSize;
    bool Parse(Header& h, const uint8_t* p, uint32_t size) const {
      lastSync = p;
      lastParsed = format.Parse(h, p, size);
      lastFrameSize = lastParsed ? format.FrameSize(h) : 0;
      if (lastParsed && firstFrame == nullptr) {
        firstFrame = p;
        firstFrameSize = lastFrameSize < size ? lastFrameSize : size;
      }
      return lastParsed;
    }
    uint32_t FrameSize(const Header& h) const { return format.FrameSize(h); }
    bool Consistent(const Header& a, const Header& b) const { return format.Consistent(a, b); }
  };
  FrameRunResult result;
  const bool relaxed = strict != 1;
  if (relaxed && !format.Parse(stored, data, size)) return result;
  const Traced traced{format, nullptr, false, 0, nullptr, 0};
  if (SPL::DetectByConsistency(scanner, data, size, !relaxed, traced, stored)) {
    result.accepted = true;
    result.frame = traced.lastSync;
    const uint64_t left = static_cast<uint64_t>(data + size - traced.lastSync);
    result.frameBytes = traced.lastFrameSize < left ? traced.lastFrameSize : static_cast<uint32_t>(left);
  } else {
    result.accepted = relaxed && traced.lastParsed;
  }
  if (result.accepted) {
    result.firstFrame = traced.firstFrame;
    result.firstFrameBytes = traced.firstFrameSize;
  }
  return result;
}

}  // namespace SPL_AAC
