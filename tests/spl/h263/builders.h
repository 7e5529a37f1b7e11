// Test helper: hand-built H.263 picture headers, plain and PLUSPTYPE.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/spl/nal_builder.h"

namespace h263test {

using Bytes = std::vector<uint8_t>;

struct PictureSpec {
  uint32_t temporalReference = 0;
  uint32_t sourceFormat = 2;  // QCIF; 7 for PLUSPTYPE
  bool inter = false;         // plain PTYPE coding type
  // PLUSPTYPE.
  uint32_t ufep = 1;
  uint32_t extendedFormat = 2;
  bool customClock = false;
  uint32_t codingType = 0;  // MPPTYPE picture coding type
  uint32_t widthIndication = 79, heightIndication = 60;  // custom format: 320 x 240
  uint32_t conversionCode = 1, divisor = 75;
};

// The header and a few bytes of picture data; cutAfterMpptype ends it right after MPPTYPE.
inline Bytes Picture(const PictureSpec& s, bool cutAfterMpptype = false) {
  spltest::RbspWriter w;
  w.U(22, 0x20).U(8, s.temporalReference).Bit(1).Bit(0).U(3, 0).U(3, s.sourceFormat);
  if (s.sourceFormat != 7) {
    w.Bit(s.inter).U(4, 0).U(5, 8).Bit(0);  // options, PQUANT, CPM
  } else {
    w.U(3, s.ufep);
    if (s.ufep == 1) w.U(3, s.extendedFormat).Bit(s.customClock).U(10, 0).U(4, 0x8);
    w.U(3, s.codingType).U(3, 0).U(3, 1);
    if (cutAfterMpptype) return w.Data();
    w.Bit(0);  // CPM
    if (s.ufep == 1 && s.extendedFormat == 6) w.U(4, 1).U(9, s.widthIndication).Bit(1).U(9, s.heightIndication);
    if (s.ufep == 1 && s.customClock) w.Bit(s.conversionCode).U(7, s.divisor);
    w.U(5, 8);  // PQUANT
  }
  w.U(8, 0x5A).U(8, 0xA5);
  return w.Trailing().Data();
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace h263test
