// Test helper: hand-built ADTS frames and LOAS AudioSyncStream frames, and the AAC fixtures.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "spl/bitstream_reader.h"
#include "spl/header_base.h"
#include "tests/spl/nal_builder.h"

namespace aactest {

using Bytes = std::vector<uint8_t>;

// kBroken: the result and the flags disagree, or both flags are set.
enum class State { kValid, kNeedsMore, kInvalid, kBroken };

// The state a Parse left, checked against its result.
inline State StateOf(const SPL::BaseHeaderSimple& h, bool result) {
  if (result != h.IsValid() || (h.IsValid() && h.NeedsMoreData())) return State::kBroken;
  if (h.IsValid()) return State::kValid;
  return h.NeedsMoreData() ? State::kNeedsMore : State::kInvalid;
}

// A default spec with one change.
template <class Spec>
Spec With(void (*change)(Spec&)) {
  Spec s;
  change(s);
  return s;
}

// n bytes read from any bit position of [data, data + size).
inline Bytes BytesAtBit(const uint8_t* data, uint32_t size, uint32_t bitOffset, uint32_t n) {
  SPL::BitstreamReader r(false);
  r.Init(data, size);
  for (uint32_t skip = bitOffset; skip > 0;) {
    const uint32_t step = skip < 32 ? skip : 32;
    r.SkipBits(step);
    skip -= step;
  }
  Bytes out(n);
  for (uint8_t& b : out) b = static_cast<uint8_t>(r.GetBits(8));
  return r.IsOverrun() ? Bytes() : out;
}

struct AdtsSpec {
  uint32_t id = 0;
  uint32_t layer = 0;
  uint32_t protectionAbsent = 1;
  uint32_t profile = 1;
  uint32_t rateIndex = 4;
  uint32_t channelConfiguration = 2;
  uint32_t frameLength = 371;
  uint32_t blocks = 0;  // raw data blocks minus one
};

inline Bytes AdtsHeader(const AdtsSpec& s) {
  spltest::RbspWriter w;
  w.U(12, 0xFFF).U(1, s.id).U(2, s.layer).U(1, s.protectionAbsent).U(2, s.profile).U(4, s.rateIndex);
  w.U(1, 0).U(3, s.channelConfiguration).U(4, 0).U(13, s.frameLength).U(11, 0x7FF).U(2, s.blocks);
  return w.Data();
}

// A whole frame: the header (and a CRC of 00 00 without protection_absent), then payload
// bytes numbered from `seed`.
inline Bytes AdtsFrame(const AdtsSpec& s, uint8_t seed = 0) {
  Bytes frame = AdtsHeader(s);
  while (frame.size() < s.frameLength) frame.push_back(static_cast<uint8_t>(seed + frame.size()));
  if (s.protectionAbsent == 0 && s.frameLength > 8) frame[7] = frame[8] = 0;
  return frame;
}

inline Bytes Repeat(const Bytes& frame, int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

struct LatmSpec {
  bool withConfig = true;  // useSameStreamMux 0
  uint32_t muxVersion = 0;
  uint32_t muxVersionA = 0;
  int32_t ascLenExtra = 0;  // audioMuxVersion 1: ascLen minus the 16 configuration bits
  uint32_t objectType = 2;
  uint32_t rateIndex = 3;
  uint32_t channelConfiguration = 2;
  uint32_t frameLengthFlag = 0;
  std::vector<uint32_t> payloads = {20};  // PayloadMux bytes per subframe
  uint32_t lastSlotExtra = 0;             // added to the last subframe's MuxSlotLengthBytes
  uint8_t seed = 0;
};

// The AudioSpecificConfig bits of a LatmSpec: 16 bits.
inline void PutConfig(spltest::RbspWriter& w, const LatmSpec& s) {
  w.U(5, s.objectType).U(4, s.rateIndex).U(4, s.channelConfiguration).U(1, s.frameLengthFlag).U(2, 0);
}

// One AudioSyncStream: sync, audioMuxLengthBytes, AudioMuxElement(1) padded to whole bytes.
inline Bytes LatmFrame(const LatmSpec& s) {
  spltest::RbspWriter w;
  w.U(1, s.withConfig ? 0 : 1);
  if (s.withConfig) {
    w.U(1, s.muxVersion);
    if (s.muxVersion == 1) w.U(1, s.muxVersionA).U(2, 0).U(8, 0xFF);  // taraBufferFullness
    w.U(1, 1).U(6, s.payloads.size() - 1).U(4, 0).U(3, 0);
    if (s.muxVersion == 1) w.U(2, 0).U(8, static_cast<uint32_t>(16 + s.ascLenExtra));  // ascLen
    PutConfig(w, s);
    if (s.muxVersion == 1 && s.ascLenExtra > 0) w.U(static_cast<uint32_t>(s.ascLenExtra), 0);
    w.U(3, 0).U(8, 0xFF);  // frameLengthType 0, latmBufferFullness
    w.U(1, 0).U(1, 0);     // otherDataPresent, crcCheckPresent
  }
  for (size_t i = 0; i < s.payloads.size(); ++i) {
    uint32_t slot = s.payloads[i] + (i + 1 == s.payloads.size() ? s.lastSlotExtra : 0);
    for (; slot >= 255; slot -= 255) w.U(8, 255);
    w.U(8, slot);
    for (uint32_t b = 0; b < s.payloads[i]; ++b) w.U(8, static_cast<uint8_t>(s.seed + 7 * i + b));
  }
  const Bytes& element = w.Data();
  spltest::RbspWriter frame;
  frame.U(11, 0x2B7).U(13, element.size()).Bytes(element);
  return frame.Data();
}

inline Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace aactest
