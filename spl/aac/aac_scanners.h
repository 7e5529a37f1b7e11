// Sync scanners of the two AAC transport forms: ADTS (12-bit syncword 0xFFF) and LOAS
// AudioSyncStream (11-bit syncword 0x2B7 followed by the 13-bit audioMuxLengthBytes).
#pragma once

#include <cstdint>

#include "spl/sync_scanner_base.h"

namespace SPL_AAC {

// The 11-bit LOAS syncword 0x2B7; two bytes are readable at p.
inline bool IsLoasSync(const uint8_t* p) { return p[0] == 0x56 && (p[1] & 0xE0) == 0xE0; }

class AACParser : public SPL::BaseParserSimple {
 public:
  AACParser() : BaseParserSimple(4) {}
  bool IsSync(const uint8_t* p) const override;

 protected:
  const uint8_t* Search(const uint8_t* from, const uint8_t* last) const override;
};

// A sync is reported only with its three header bytes, so the frame length can be read.
class LOASParser : public SPL::BaseParserSimple {
 public:
  LOASParser() : BaseParserSimple(3) {}
  bool IsSync(const uint8_t* p) const override { return IsLoasSync(p); }

 protected:
  const uint8_t* Search(const uint8_t* from, const uint8_t* last) const override;
};

}  // namespace SPL_AAC
