// Sync scanner of AC-3 and E-AC-3 streams: the sync word 0B 77, or 77 0B when every 16-bit
// word of the stream is byte-swapped.
#pragma once

#include <cstdint>

#include "spl/sync_scanner_base.h"

namespace SPL_AC3 {

inline bool IsAc3Sync(const uint8_t* p) { return (p[0] == 0x0B && p[1] == 0x77) || (p[0] == 0x77 && p[1] == 0x0B); }

// A sync is reported with four bytes after it readable, enough to tell the syntax apart.
class AC3Parser : public SPL::BaseParserSimple {
 public:
  AC3Parser() : BaseParserSimple(4) {}
  bool IsSync(const uint8_t* p) const override { return IsAc3Sync(p); }

 protected:
  const uint8_t* Search(const uint8_t* from, const uint8_t* last) const override;
};

}  // namespace SPL_AC3
