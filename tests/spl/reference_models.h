// Straightforward models the fast bit reader and sync scanners are checked against (unit
// tests and fuzz targets).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "spl/sync_scanner_base.h"

namespace spltest {

// The zero-run unescaper, followed by one 00 per dropped byte: the reader counts raw bits.
inline std::vector<uint8_t> ReferenceBytes(const std::vector<uint8_t>& in, bool removal) {
  std::vector<uint8_t> out;
  uint32_t zeros = 0;
  size_t dropped = 0;
  for (uint8_t b : in) {
    if (removal && b == 3 && zeros >= 2) {
      zeros = 0;
      ++dropped;
      continue;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    out.push_back(b);
  }
  out.insert(out.end(), dropped, 0);
  return out;
}

// A bit cursor with the reader's overrun and Exp-Golomb rules.
class ReferenceCursor {
 public:
  explicit ReferenceCursor(std::vector<uint8_t> bytes)
      : bytes_(std::move(bytes)), left_(static_cast<int64_t>(bytes_.size()) * 8) {}
  uint32_t Peek(uint32_t n) {
    if (n == 0) return 0;
    if (n > left_) {
      overrun = true;
      return 1;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t bit = pos_ + i;
      v = (v << 1) | ((bytes_[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return v;
  }
  void Skip(uint32_t n) {
    if (n > left_) {
      overrun = true;
      left_ = 0;
      return;
    }
    left_ -= n;
    pos_ += n;
  }
  uint32_t Get(uint32_t n) {
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  uint32_t UE() {
    uint32_t k = 0;
    while (Get(1) == 0) {
      if (++k == 32) {
        error = true;
        return 0xFFFFFFFF;
      }
    }
    if (k == 0) return 0;
    return Get(k) + ((1u << k) - 1);
  }
  int32_t SE() {
    const uint32_t k = UE();
    if (error) return 0;
    return (k & 1) ? static_cast<int32_t>((uint64_t{k} + 1) / 2) : -static_cast<int32_t>(k / 2);
  }
  int32_t Left() const { return static_cast<int32_t>(left_); }

  bool overrun = false;
  bool error = false;

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pos_ = 0;
  int64_t left_;
};

// The per-byte sync walk from an offset.
struct ReferenceFound {
  const uint8_t* sync;
  uint32_t offset;
  uint32_t remainingFromSync;
};

inline ReferenceFound ReferenceFind(const SPL::BaseParserSimple& s, const uint8_t* data, uint32_t size,
                                    uint32_t offset) {
  const uint32_t len = s.SyncLength();
  const uint8_t* p = data + offset;
  uint32_t r = size - offset;
  while (r > len) {
    if (s.IsSync(p)) break;
    ++p;
    --r;
  }
  if (r >= len && s.IsSync(p)) return {p, static_cast<uint32_t>(p - data) + len, r};
  return {nullptr, size - r, r};
}

}  // namespace spltest
