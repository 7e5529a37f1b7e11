// Test helper: MPEG-1/2 video headers built bit by bit, and streams put together from them.
#pragma once

#include <cstdint>
#include <vector>

#include "spl/nal_builder.h"

namespace mpeg2test {

using Bytes = std::vector<uint8_t>;
using spltest::RbspWriter;

inline RbspWriter StartCode(uint8_t code) { return std::move(RbspWriter().U(24, 1).U(8, code)); }

struct SequenceFields {
  uint32_t width = 320, height = 240, aspect = 2, rateCode = 3, bitRate = 0x3FFFF, vbv = 112;
  bool intraMatrix = false;
};

inline Bytes SequenceHeader(const SequenceFields& f = {}) {
  RbspWriter w = StartCode(0xB3);
  w.U(12, f.width).U(12, f.height).U(4, f.aspect).U(4, f.rateCode).U(18, f.bitRate).U(1, 1).U(10, f.vbv).U(1, 0);
  w.U(1, f.intraMatrix ? 1 : 0);
  if (f.intraMatrix) {
    for (int i = 0; i < 64; ++i) w.U(8, 16);
  }
  w.U(1, 0);
  return w.Data();
}

inline Bytes SequenceExtension(uint8_t profileAndLevel = 0x48, uint32_t bitRateExtension = 0, bool progressive = true) {
  RbspWriter w = StartCode(0xB5);
  w.U(4, 1).U(8, profileAndLevel).U(1, progressive ? 1 : 0).U(2, 1).U(2, 0).U(2, 0).U(12, bitRateExtension).U(1, 1);
  w.U(8, 0).U(1, 0).U(2, 0).U(5, 0).U(4, 0);  // vbv extension, low_delay, rate extensions, padding
  return w.Data();
}

inline Bytes Gop(bool closed = false, uint32_t hours = 0, bool dropFrame = false) {
  RbspWriter w = StartCode(0xB8);
  w.U(1, dropFrame ? 1 : 0).U(5, hours).U(6, 0).U(1, 1).U(6, 0).U(6, 0).U(1, closed ? 1 : 0).U(1, 0).U(5, 0);
  return w.Data();
}

// type 1 I, 2 P, 3 B, 4 D.
inline Bytes PictureHeader(uint32_t type, uint32_t temporalReference, uint32_t vbvDelay = 0xFFFF) {
  RbspWriter w = StartCode(0x00);
  w.U(10, temporalReference).U(3, type).U(16, vbvDelay);
  if (type == 2 || type == 3) w.U(1, 0).U(3, 7);
  if (type == 3) w.U(1, 0).U(3, 7);
  w.U(1, 0);  // extra_bit_picture
  return w.Data();
}

// structure 3 frame, 1 top field, 2 bottom field.
inline Bytes PictureCodingExtension(uint32_t structure = 3, bool progressive = true) {
  RbspWriter w = StartCode(0xB5);
  w.U(4, 8).U(16, 0xFFFF).U(2, 0).U(2, structure);
  w.U(1, 0).U(1, 1).U(1, 0).U(1, 0).U(1, 0).U(1, 0).U(1, 0).U(1, 0).U(1, progressive ? 1 : 0).U(1, 0).U(6, 0);
  return w.Data();
}

// A slice start code with a few payload bytes; `fill` keeps the bytes apart between slices.
inline Bytes Slice(uint8_t row = 1, size_t payload = 16, uint8_t fill = 0x5A) {
  Bytes b = StartCode(row).Data();
  b.insert(b.end(), payload, fill);
  return b;
}

inline Bytes UserData(size_t payload = 4) {
  Bytes b = StartCode(0xB2).Data();
  b.insert(b.end(), payload, 0x41);
  return b;
}

inline Bytes EndCode() { return StartCode(0xB7).Data(); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A coded frame picture: its header, coding extension and one slice.
inline Bytes Picture(uint32_t type, uint32_t temporalReference, uint8_t fill = 0x5A) {
  return Concat({PictureHeader(type, temporalReference), PictureCodingExtension(), Slice(1, 16, fill)});
}

inline Bytes SequenceStart() { return Concat({SequenceHeader(), SequenceExtension()}); }

}  // namespace mpeg2test
