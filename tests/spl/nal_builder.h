// Test helper: builds H.264 NAL units bit by bit (RBSP writer) and escapes them with
// emulation-prevention bytes the way an encoder does.
#pragma once

#include <cstdint>
#include <vector>

namespace spltest {

class RbspWriter {
 public:
  RbspWriter& U(uint32_t bits, uint64_t value) {
    for (uint32_t i = bits; i-- > 0;) Bit((value >> i) & 1);
    return *this;
  }
  RbspWriter& Bit(uint64_t b) {
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80 >> (bitCount_ % 8)));
    ++bitCount_;
    return *this;
  }
  RbspWriter& UE(uint64_t v) {
    const uint64_t code = v + 1;
    uint32_t bits = 0;
    while ((code >> bits) > 1) ++bits;
    U(bits, 0);
    return U(bits + 1, code);
  }
  RbspWriter& SE(int64_t v) { return UE(v > 0 ? 2 * static_cast<uint64_t>(v) - 1 : 2 * static_cast<uint64_t>(-v)); }
  // rbsp_stop_one_bit and alignment.
  RbspWriter& Trailing() {
    Bit(1);
    while (bitCount_ % 8 != 0) Bit(0);
    return *this;
  }
  RbspWriter& Bytes(const std::vector<uint8_t>& b) {
    for (uint8_t v : b) U(8, v);
    return *this;
  }
  const std::vector<uint8_t>& Data() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t bitCount_ = 0;
};

// Inserts 03 after every two 00 bytes that precede a byte of 00 to 03 (and at the end).
inline std::vector<uint8_t> Escape(const std::vector<uint8_t>& rbsp) {
  std::vector<uint8_t> out;
  uint32_t zeros = 0;
  for (uint8_t b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  if (zeros >= 2) out.push_back(3);
  return out;
}

// Start code 00 00 00 01, NAL header byte, escaped payload.
inline std::vector<uint8_t> Nal(uint8_t refIdc, uint8_t type, const RbspWriter& payload) {
  std::vector<uint8_t> out = {0, 0, 0, 1, static_cast<uint8_t>((refIdc << 5) | type)};
  const std::vector<uint8_t> escaped = Escape(payload.Data());
  out.insert(out.end(), escaped.begin(), escaped.end());
  return out;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace spltest
