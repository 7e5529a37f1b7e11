// Test helper: hand-built MPEG-4 visual headers (sequence start, visual object, video object,
// layer, group of VOPs, VOP), bit by bit.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/spl/nal_builder.h"

namespace mpeg4test {

using Bytes = std::vector<uint8_t>;
using spltest::RbspWriter;

inline RbspWriter StartCode(uint8_t value) {
  RbspWriter w;
  w.U(24, 1).U(8, value);
  return w;
}

// Pads to a byte: a 1 and then 0s, which never form a zero byte.
inline Bytes Stuffed(RbspWriter& w) { return w.Trailing().Data(); }

inline Bytes SequenceStart(uint8_t profileAndLevel) { return StartCode(0xB0).U(8, profileAndLevel).Data(); }

inline Bytes VisualObject(uint32_t verid = 1) {
  RbspWriter w = StartCode(0xB5);
  w.Bit(verid != 1);
  if (verid != 1) w.U(4, verid).U(3, 1);
  w.U(4, 1).Bit(0);  // video, no signal type
  return Stuffed(w);
}

inline Bytes VideoObject() { return StartCode(0x00).Data(); }

struct VolSpec {
  uint32_t typeIndication = 1;
  uint32_t verid = 1;  // the layer's syntax version
  bool identifier = true;  // a verid other than 1 is written with the layer identifier
  uint32_t aspect = 1;
  uint32_t parWidth = 0, parHeight = 0;
  uint32_t shape = 0;
  uint32_t shapeExtension = 0;
  uint32_t resolution = 25;
  bool fixedRate = false;
  uint32_t fixedIncrement = 0;
  uint32_t width = 320, height = 240;
  bool interlaced = false;
  uint32_t sprite = 0;
  bool quantType = false;
  Bytes intraMatrix;  // written when not empty (ends with its own 0 or after 64 values)
  // Grayscale layers: per auxiliary component, a loaded intra matrix {5, 0} and no other.
  uint32_t auxiliaryComponents = 0;
  bool quarterSample = false;
  bool complexityEstimation = false;  // method 0 with every group disabled
  bool dataPartitioned = false;
  bool reducedResolution = false;
};

inline uint32_t IncrementBits(uint32_t resolution) {
  uint32_t bits = 0;
  for (uint32_t v = resolution - 1; v != 0; v >>= 1) ++bits;
  return bits == 0 ? 1 : bits;
}

inline Bytes Vol(const VolSpec& s) {
  RbspWriter w = StartCode(0x20);
  const bool identifier = s.verid != 1 && s.identifier;
  w.Bit(0).U(8, s.typeIndication).Bit(identifier);
  if (identifier) w.U(4, s.verid).U(3, 1);
  w.U(4, s.aspect);
  if (s.aspect == 15) w.U(8, s.parWidth).U(8, s.parHeight);
  w.Bit(0);  // no control parameters
  w.U(2, s.shape);
  if (s.shape == 3 && s.verid != 1) w.U(4, s.shapeExtension);
  w.Bit(1).U(16, s.resolution).Bit(1).Bit(s.fixedRate);
  if (s.fixedRate) w.U(IncrementBits(s.resolution == 0 ? 1 : s.resolution), s.fixedIncrement);
  if (s.shape == 2) {
    if (s.verid != 1) w.Bit(0);
    w.Bit(1);  // resync_marker_disable
    return Stuffed(w);
  }
  if (s.shape == 0) w.Bit(1).U(13, s.width).Bit(1).U(13, s.height).Bit(1);
  w.Bit(s.interlaced).Bit(1);  // obmc_disable
  w.U(s.verid == 1 ? 1 : 2, s.sprite);
  if (s.sprite == 2) w.U(6, 0).U(2, 0).Bit(0);
  if (s.verid != 1 && s.shape != 0) w.Bit(1);  // sadct_disable
  w.Bit(0);                                    // not_8_bit
  if (s.shape == 3) w.Bit(0).Bit(0).Bit(0);
  w.Bit(s.quantType);
  if (s.quantType) {
    w.Bit(!s.intraMatrix.empty());
    for (uint8_t v : s.intraMatrix) w.U(8, v);
    w.Bit(0);
    for (uint32_t i = 0; i < s.auxiliaryComponents; ++i) w.Bit(1).U(8, 5).U(8, 0).Bit(0);
  }
  if (s.verid != 1) w.Bit(s.quarterSample);
  w.Bit(!s.complexityEstimation);
  if (s.complexityEstimation) w.U(2, 0).Bit(1).Bit(1).Bit(1).Bit(1).Bit(1).Bit(1);
  w.Bit(1).Bit(s.dataPartitioned);  // resync_marker_disable
  if (s.dataPartitioned) w.Bit(1);
  if (s.verid != 1) w.Bit(0).Bit(s.reducedResolution);
  w.Bit(0);  // scalability
  return Stuffed(w);
}

inline Bytes Gov(uint32_t hours, uint32_t minutes, uint32_t seconds) {
  RbspWriter w = StartCode(0xB3);
  w.U(5, hours).U(6, minutes).Bit(1).U(6, seconds).Bit(1).Bit(0);
  return Stuffed(w);
}

inline Bytes UserData(const char* text = "test") {
  RbspWriter w = StartCode(0xB2);
  for (const char* c = text; *c; ++c) w.U(8, static_cast<uint8_t>(*c));
  return w.Data();
}

// A coded rectangular VOP of the layer spec, with a few payload bytes after its header.
inline Bytes Vop(const VolSpec& vol, uint32_t type, uint32_t increment, uint32_t seconds = 0) {
  RbspWriter w = StartCode(0xB6);
  w.U(2, type);
  for (uint32_t i = 0; i < seconds; ++i) w.Bit(1);
  w.Bit(0).Bit(1).U(IncrementBits(vol.resolution), increment).Bit(1).Bit(1);  // vop_coded
  if (type == 1) w.Bit(0);                                                   // rounding
  w.U(3, 0);                                                                 // intra_dc_vlc_thr
  if (vol.interlaced) w.Bit(0).Bit(0);
  w.U(8, 0x5A).U(8, 0xA5);
  return Stuffed(w);
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace mpeg4test
