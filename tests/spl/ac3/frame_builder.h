// Test helper: AC-3 and E-AC-3 sync frames with chosen header fields, written bit by bit and
// padded to their frame size, in either byte order.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "spl/nal_builder.h"

namespace ac3test {

using Bytes = std::vector<uint8_t>;

struct Ac3Fields {
  uint32_t fscod = 0;
  uint32_t frmsizecod = 28;
  uint32_t bsid = 8;
  uint32_t bsmod = 0;
  uint32_t acmod = 7;
  uint32_t lfeon = 1;
  uint32_t dialnorm = 27;
};

// The 16-bit words of a frame size code, by fscod (48, 44.1, 32 kHz).
inline uint32_t Ac3FrameBytes(uint32_t fscod, uint32_t frmsizecod) {
  static const uint16_t kbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
  const uint32_t rate = kbps[frmsizecod / 2];
  if (fscod == 0) return 4 * rate;
  if (fscod == 2) return 6 * rate;
  return 2 * (rate * 320 / 147 + (frmsizecod & 1));
}

// A whole AC-3 frame; `size` overrides the length (0: the table's). Payload bytes count up
// from `seed` so frames differ.
inline Bytes Ac3Frame(const Ac3Fields& f, uint8_t seed = 1, uint32_t size = 0) {
  spltest::RbspWriter w;
  w.U(16, 0x0B77).U(16, 0x1234).U(2, f.fscod).U(6, f.frmsizecod).U(5, f.bsid).U(3, f.bsmod).U(3, f.acmod);
  if ((f.acmod & 1) && f.acmod != 1) w.U(2, 1);
  if (f.acmod & 4) w.U(2, 1);
  if (f.acmod == 2) w.U(2, 0);
  w.U(1, f.lfeon).U(5, f.dialnorm).U(1, 0).U(1, 0).U(1, 0);
  Bytes frame = w.Data();
  const uint32_t length = size != 0 ? size : (f.fscod < 3 && f.frmsizecod < 38 ? Ac3FrameBytes(f.fscod, f.frmsizecod) : 64);
  for (uint8_t b = seed; frame.size() < length; ++b) frame.push_back(b == 0x0B || b == 0x77 ? 0x55 : b);
  frame.resize(length);
  return frame;
}

struct Eac3Fields {
  uint32_t strmtyp = 0;
  uint32_t substreamid = 0;
  uint32_t frmsiz = 383;  // (frmsiz + 1) * 2 bytes
  uint32_t fscod = 0;
  uint32_t fscod2 = 0;
  uint32_t numblkscod = 3;
  uint32_t acmod = 2;
  uint32_t lfeon = 0;
  uint32_t bsid = 16;
  int32_t chanmap = -1;  // written (dependent frames) when not negative
  bool mixingMetadata = false;
  uint32_t mixdeflen = 0;  // mixdef 3 with this length when mixing metadata is written
  int32_t bsmod = -1;      // informational metadata with this bsmod when not negative
};

inline Bytes Eac3Frame(const Eac3Fields& f, uint8_t seed = 1) {
  spltest::RbspWriter w;
  w.U(16, 0x0B77).U(2, f.strmtyp).U(3, f.substreamid).U(11, f.frmsiz).U(2, f.fscod);
  w.U(2, f.fscod == 3 ? f.fscod2 : f.numblkscod);
  w.U(3, f.acmod).U(1, f.lfeon).U(5, f.bsid).U(5, 27).U(1, 0);
  if (f.acmod == 0) w.U(5, 27).U(1, 0);
  if (f.strmtyp == 1) {
    w.U(1, f.chanmap >= 0 ? 1 : 0);
    if (f.chanmap >= 0) w.U(16, static_cast<uint32_t>(f.chanmap));
  }
  w.U(1, f.mixingMetadata ? 1 : 0);
  if (f.mixingMetadata) {
    if (f.acmod > 2) w.U(2, 0);
    if (f.acmod > 2 && (f.acmod & 1)) w.U(6, 0);
    if (f.acmod & 4) w.U(6, 0);
    if (f.lfeon) w.U(1, 0);
    if (f.strmtyp == 0) {
      w.U(1, 0);
      if (f.acmod == 0) w.U(1, 0);
      w.U(1, 0);
      w.U(2, 3).U(5, f.mixdeflen);
      for (uint32_t i = 0; i < f.mixdeflen + 2; ++i) w.U(8, 0xA5);
      if (f.acmod < 2) {
        w.U(1, 0);
        if (f.acmod == 0) w.U(1, 0);
      }
      w.U(1, 0);
    }
  }
  w.U(1, f.bsmod >= 0 ? 1 : 0);
  if (f.bsmod >= 0) w.U(3, static_cast<uint32_t>(f.bsmod));
  Bytes frame = w.Data();
  const uint32_t length = (f.frmsiz + 1) * 2;
  for (uint8_t b = seed; frame.size() < length; ++b) frame.push_back(b == 0x0B || b == 0x77 ? 0x55 : b);
  frame.resize(length);
  return frame;
}

// Every 16-bit word with its bytes exchanged (dd conv=swab).
inline Bytes Swapped(Bytes b) {
  for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

}  // namespace ac3test
