// The header readers of JPEG 2000 input: the SIZ marker segment of a codestream and the
// JP2 boxes 'ihdr', 'colr' and 'jp2h'. Each Parse reads at the given position only and ends
// valid, needing more data (the bytes end first) or invalid (another marker or box type).
#pragma once

#include <cstdint>

#include "spl/header_base.h"

namespace mux_mp4_jp2 {

// At a SIZ marker (FF 51).
class JP2Hdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kBytes = 14;  // marker, Lsiz, Rsiz, Xsiz, Ysiz
  bool Parse(const uint8_t* data, uint32_t size);

  uint16_t Lsiz = 0;
  uint16_t Rsiz = 0;
  uint32_t Xsiz = 0;
  uint32_t Ysiz = 0;
};

}  // namespace mux_mp4_jp2

namespace mux_mp4_mjp2 {

using JP2Hdr = mux_mp4_jp2::JP2Hdr;

// At the type of an image header box ('ihdr').
class Ihdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kBytes = 18;  // type and the 14-byte payload
  bool Parse(const uint8_t* data, uint32_t size);

  uint16_t NC = 0;
  uint32_t HEIGHT = 0;
  uint32_t WIDTH = 0;
  uint8_t BPC = 0;
  uint8_t compressionType = 0;
  uint8_t UnkC = 0;
  uint8_t IPR = 0;
};

// At the type of a colour specification box ('colr').
class ColrHdr : public SPL::BaseHeaderSimple {
 public:
  bool Parse(const uint8_t* data, uint32_t size);

  uint8_t METH = 0;
  uint8_t PREC = 0;
  uint8_t APPROX = 0;
  uint32_t EnumCS = 0;     // METH 1
  uint8_t methodByte = 0;  // any other METH: the byte after APPROX
};

// At the size field of a JP2 header box: valid when its type is 'jp2h'.
class Jp2FileHdr : public SPL::BaseHeaderSimple {
 public:
  bool Parse(const uint8_t* data, uint32_t size);
};

}  // namespace mux_mp4_mjp2
