// The sync scanners of the video formats and of MPEG audio.
#pragma once

#include <cstdint>

#include "spl/sync_scanner_base.h"

namespace SPL {

// First start code 00 00 01 in [from, end), or null.
const uint8_t* FindStartCode(const uint8_t* from, const uint8_t* end);

// Scanner for the three-byte start code 00 00 01 (MPEG-1/2 and MPEG-4 part 2 video).
class StartCodeParser : public BaseParserSimple {
 public:
  explicit StartCodeParser(uint32_t syncLength) : BaseParserSimple(syncLength < 3 ? 3 : syncLength) {}
  bool IsSync(const uint8_t* p) const override;

 protected:
  const uint8_t* Search(const uint8_t* from, const uint8_t* last) const override;
};

}  // namespace SPL

namespace SPL_H264 {

// Start codes 00 00 00 01 and 00 00 01; the test reads four bytes, so the sync length is at
// least 4.
class H264Parser : public SPL::BaseParserSimple {
 public:
  H264Parser() : H264Parser(4) {}
  explicit H264Parser(uint32_t syncLength) : BaseParserSimple(syncLength < 4 ? 4 : syncLength) {}
  bool IsSync(const uint8_t* p) const override;

 protected:
  const uint8_t* Search(const uint8_t* from, const uint8_t* last) const override;
};

}  // namespace SPL_H264

namespace SPL_VES {

class VESParser : public SPL::StartCodeParser {
 public:
  VESParser() : StartCodeParser(4) {}
};

}  // namespace SPL_VES

namespace SPL_MPEG4 {

class MPEG4Parser : public SPL::StartCodeParser {
 public:
  explicit MPEG4Parser(uint32_t syncLength) : StartCodeParser(syncLength) {}
};

}  // namespace SPL_MPEG4

namespace SPL_H263 {

// The 22-bit picture start code: 00 00 and a byte whose top six bits are 100000.
class H263Parser : public SPL::BaseParserSimple {
 public:
  H263Parser() : BaseParserSimple(4) {}
  bool IsSync(const uint8_t* p) const override;

 protected:
  const uint8_t* Search(const uint8_t* from, const uint8_t* last) const override;
};

}  // namespace SPL_H263

namespace SPL_AES {

// The 11-bit MPEG audio frame sync: FF and a byte with its top three bits set.
inline bool IsFrameSync(const uint8_t* p) { return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0; }

class AESParser : public SPL::BaseParserSimple {
 public:
  AESParser() : BaseParserSimple(2) {}
  bool IsSync(const uint8_t* p) const override { return IsFrameSync(p); }

 protected:
  const uint8_t* Search(const uint8_t* from, const uint8_t* last) const override;
};

}  // namespace SPL_AES
