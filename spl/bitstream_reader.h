// MSB-first bit reader over a caller's bytes with Exp-Golomb decoding and optional removal of
// H.264 emulation-prevention bytes while the cache is refilled (the input is never copied).
#pragma once

#include <cstdint>

namespace SPL {

class BitstreamReader {
 public:
  // Longest input the reader attaches; longer inputs are cut so that the bit count fits int32.
  static constexpr uint32_t kMaxSize = (1u << 28) - 1;

  explicit BitstreamReader(bool removeEmulationPrevention) : removeEmulation_(removeEmulationPrevention) {}
  virtual ~BitstreamReader() = default;

  // Attaches [data, data + size). A null pointer or an empty range leaves no bits to read.
  // precedingZeros: raw 00 bytes just before data, for a reader that continues an escaped
  // byte sequence in its middle.
  void Init(const uint8_t* data, uint32_t size, uint32_t precedingZeros = 0);

  // n is 0 to 32. Asking for more bits than are left sets the overrun flag and gives 1, so
  // that Exp-Golomb prefix loops end.
  uint32_t PeekBits(uint32_t n) {
    // The cache always holds at least 32 bits, so an in-range read is one shift.
    if (n - 1 < 32 && n <= static_cast<uint32_t>(bitsLeft_)) return static_cast<uint32_t>(cache_ >> (64 - n));
    return PeekBitsChecked(n);
  }
  uint32_t GetBits(uint32_t n) {
    const uint32_t value = PeekBits(n);
    SkipBits(n);
    return value;
  }
  void SkipBits(uint32_t n) {
    if (n - 1 < 32 && n <= static_cast<uint32_t>(bitsLeft_)) {
      Consume(n);
    } else {
      SkipBitsChecked(n);
    }
  }
  uint32_t GetBit() { return GetBits(1); }
  // Codes of 32 or more leading zero bits set the sticky error flag and give 0xFFFFFFFF.
  uint32_t ReadUE() {
    // Codes of up to 31 bits (values below 65535) lie inside the cache whole: one count of
    // leading zeros and one shift.
    if (bitsLeft_ >= 32 && (cache_ >> 48) != 0) {
      const uint32_t length = 2 * static_cast<uint32_t>(__builtin_clzll(cache_)) + 1;
      const uint32_t code = static_cast<uint32_t>(cache_ >> (64 - length));
      Consume(length);
      return code - 1;
    }
    return ReadUEChecked();
  }
  // 0 when ReadUE fails.
  int32_t ReadSE() {
    const uint32_t k = ReadUE();
    if (error_) return 0;
    if (k & 1) return static_cast<int32_t>((static_cast<uint64_t>(k) + 1) / 2);
    return -static_cast<int32_t>(k / 2);
  }

  // Raw input bits not yet consumed; dropped emulation-prevention bytes still count.
  int32_t BitsLeft() const { return bitsLeft_; }
  // Input bytes taken into the cache so far (dropped bytes included).
  uint32_t LoadedBytes() const { return static_cast<uint32_t>(next_ - start_); }
  bool IsOverrun() const { return overrun_; }
  // An Exp-Golomb code out of range was met.
  bool HasError() const { return error_; }
  // Overrun or error: the data read cannot be trusted.
  bool Failed() const { return overrun_ || error_; }

 private:
  // Drops n (at most 32, at most BitsLeft) bits.
  void Consume(uint32_t n) {
    bitsLeft_ -= static_cast<int32_t>(n);
    cache_ <<= n;
    cachedBits_ -= n;
    if (cachedBits_ < 32) Refill();
  }
  uint32_t PeekBitsChecked(uint32_t n);
  void SkipBitsChecked(uint32_t n);
  uint32_t ReadUEChecked();
  void Refill();
  void RefillEscaped(uint32_t count);

  const uint8_t* next_ = nullptr;  // next input byte not yet in the cache
  const uint8_t* start_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t cache_ = 0;      // unread bits, most significant first
  uint32_t cachedBits_ = 0;  // valid bits at the top of cache_
  uint32_t zeroRun_ = 0;     // raw 00 bytes seen since the last non-zero or dropped byte (capped at 2)
  int32_t bitsLeft_ = 0;
  bool overrun_ = false;
  bool error_ = false;
  const bool removeEmulation_;
};

}  // namespace SPL
