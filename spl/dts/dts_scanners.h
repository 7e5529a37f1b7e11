// Sync scanners of DTS streams: core frames (16-bit words or the 14-bit packing) and, for
// DTS-HD, extension substreams too. A sync is reported only where six bytes are readable, so
// that the 14-bit form is recognised wherever a window ends.
#pragma once

#include <cstdint>

#include "spl/sync_scanner_base.h"

namespace SPL_DTS {

class DTSParser : public SPL::BaseParserSimple {
 public:
  static constexpr uint32_t kSyncBytes = 6;
  DTSParser() : BaseParserSimple(kSyncBytes) {}
  bool IsSync(const uint8_t* p) const override;

 protected:
  const uint8_t* Search(const uint8_t* from, const uint8_t* last) const override;
};

class DTSHDParser : public SPL::BaseParserSimple {
 public:
  DTSHDParser() : BaseParserSimple(DTSParser::kSyncBytes) {}
  bool IsSync(const uint8_t* p) const override;

 protected:
  const uint8_t* Search(const uint8_t* from, const uint8_t* last) const override;
};

}  // namespace SPL_DTS
