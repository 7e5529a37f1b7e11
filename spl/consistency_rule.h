// Detection rule of the frame-based audio formats: a run of frame headers, each found one
// frame size after the previous one, whose format fields agree.
#pragma once

#include <cstdint>

#include "spl/sync_scanner_base.h"

namespace SPL {

// Format supplies:
//   bool Parse(Header&, const uint8_t* p, uint32_t size) const;  // header at a sync, size
//                                                                  // from there to the end
//   uint32_t FrameSize(const Header&) const;                     // whole frame in bytes
//   bool Consistent(const Header& a, const Header& b) const;     // both valid, fields equal
// Returns true once six consistent pairs were seen, or earlier when less than two frames of
// data follow a consistent frame; `stored` then holds the header before the last one read.
template <class Header, class Format>
bool DetectByConsistency(BaseParserSimple& scanner, const uint8_t* data, uint32_t size, bool strict,
                         const Format& format, Header& stored) {
  scanner.SetData(data, size);
  const uint8_t* p = nullptr;
  while ((p = scanner.FindNextSync()) != nullptr) {
    if (format.Parse(stored, p, scanner.RemainingFromSync())) break;
  }
  if (p == nullptr) return false;
  Header fresh;
  uint32_t consistentPairs = 0;
  for (;;) {
    const uint32_t frameSize = format.FrameSize(stored);
    // A frame shorter than its sync word would find the same header again.
    if (frameSize < scanner.SyncLength() || frameSize > INT32_MAX) return false;
    scanner.Skip(static_cast<int32_t>(frameSize));
    const uint8_t* q = scanner.FindNextSync();
    if (q == nullptr) return false;
    if (strict && static_cast<uint64_t>(q - p) != frameSize) return false;
    if (!format.Parse(fresh, q, scanner.RemainingFromSync())) return false;
    if (format.Consistent(stored, fresh)) {
      if (++consistentPairs > 5 || scanner.Remaining() < 2ull * format.FrameSize(fresh)) return true;
    } else if (strict) {
      return false;
    }
    stored = fresh;
    p = q;
  }
}

}  // namespace SPL
