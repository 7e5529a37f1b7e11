// Sync scanners of JPEG 2000 input: marker prefixes (FF) of raw codestreams, and the box
// types and markers of JP2 and Motion JPEG 2000 data.
#pragma once

#include <cstdint>

#include "spl/sync_scanner_base.h"

namespace mux_mp4_jp2 {

// A sync is a marker prefix FF.
class JP2Parser : public SPL::BaseParserSimple {
 public:
  explicit JP2Parser(uint32_t syncLength) : BaseParserSimple(syncLength < 1 ? 1 : syncLength) {}
  bool IsSync(const uint8_t* p) const override;

 protected:
  const uint8_t* Search(const uint8_t* from, const uint8_t* last) const override;
};

}  // namespace mux_mp4_jp2

namespace mux_mp4_mjp2 {

// A sync is a marker prefix FF or, where four bytes remain in the window, the box type
// 'jp2c', 'ihdr' or 'colr'.
class MJP2Parser : public SPL::BaseParserSimple {
 public:
  explicit MJP2Parser(uint32_t syncLength) : BaseParserSimple(syncLength < 1 ? 1 : syncLength) {}
  // Tests the marker prefix only; Search adds the box types where they fit.
  bool IsSync(const uint8_t* p) const override;
  virtual bool IsCodestreamBox(const uint8_t* p) const;

 protected:
  const uint8_t* Search(const uint8_t* from, const uint8_t* last) const override;
};

}  // namespace mux_mp4_mjp2
