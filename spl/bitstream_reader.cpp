#include "spl/bitstream_reader.h"

#include <algorithm>
#include <cstring>

namespace SPL {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

bool HasZeroByte(uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; }

uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return __builtin_bswap64(w);
}

}  // namespace

void BitstreamReader::Init(const uint8_t* data, uint32_t size, uint32_t precedingZeros) {
  cache_ = 0;
  cachedBits_ = 0;
  zeroRun_ = std::min(2u, precedingZeros);
  overrun_ = false;
  error_ = false;
  if (data == nullptr || size < 1) {
    start_ = next_ = end_ = nullptr;
    bitsLeft_ = 0;
    return;
  }
  size = std::min(size, kMaxSize);
  start_ = next_ = data;
  end_ = data + size;
  bitsLeft_ = static_cast<int32_t>(size * 8);
  Refill();
}

// Fills the cache to more than 56 bits. Past the input the cache reads as zero bits; BitsLeft
// keeps reads from reaching them except for the zero fill that stands in for dropped bytes.
void BitstreamReader::Refill() {
  const uint32_t room = (64 - cachedBits_) / 8;
  if (room == 0) return;
  if (end_ - next_ >= 8) {
    const uint64_t word = LoadBigEndian64(next_);
    // Eight bytes without a 03 byte cannot hold an emulation-prevention byte.
    if (!removeEmulation_ || !HasZeroByte(word ^ (kOnes * 3))) {
      const uint64_t taken = word >> (64 - room * 8);  // the first `room` bytes, low aligned
      cache_ |= (word & (~0ull << (64 - room * 8))) >> cachedBits_;
      cachedBits_ += room * 8;
      next_ += room;
      const uint32_t trailingZeros = taken == 0 ? room : static_cast<uint32_t>(__builtin_ctzll(taken)) / 8;
      zeroRun_ = std::min<uint32_t>(2, trailingZeros >= room ? zeroRun_ + room : trailingZeros);
      return;
    }
  }
  RefillEscaped(room);
}

void BitstreamReader::RefillEscaped(uint32_t count) {
  while (count > 0 && next_ < end_) {
    const uint8_t b = *next_++;
    if (removeEmulation_ && b == 3 && zeroRun_ >= 2) {
      zeroRun_ = 0;
      continue;
    }
    zeroRun_ = b == 0 ? std::min<uint32_t>(2, zeroRun_ + 1) : 0;
    cache_ |= static_cast<uint64_t>(b) << (56 - cachedBits_);
    cachedBits_ += 8;
    --count;
  }
  if (next_ == end_) cachedBits_ = 64;
}

uint32_t BitstreamReader::PeekBitsChecked(uint32_t n) {
  if (n == 0) return 0;
  if (n > 32) {
    error_ = true;
    return 0;
  }
  if (n > static_cast<uint32_t>(bitsLeft_)) {
    overrun_ = true;
    return 1;
  }
  return static_cast<uint32_t>(cache_ >> (64 - n));
}

void BitstreamReader::SkipBitsChecked(uint32_t n) {
  if (n > static_cast<uint32_t>(bitsLeft_)) {
    overrun_ = true;
    bitsLeft_ = 0;
    return;
  }
  bitsLeft_ -= static_cast<int32_t>(n);
  while (n > 0) {
    const uint32_t step = std::min(n, 32u);
    cache_ <<= step;
    cachedBits_ -= step;
    n -= step;
    if (cachedBits_ < 32) Refill();
  }
}

uint32_t BitstreamReader::ReadUEChecked() {
  const uint32_t available = std::min(32u, static_cast<uint32_t>(bitsLeft_));
  const uint32_t window = available == 0 ? 0 : PeekBits(available) << (32 - available);
  if (window == 0) {
    SkipBits(available);
    if (available == 32) {
      error_ = true;
      return 0xFFFFFFFFu;
    }
    // The prefix runs into the end of the data: the overrun flag makes the result unusable.
    GetBit();
    return GetBits(available) + (1u << available) - 1;
  }
  const uint32_t zeros = static_cast<uint32_t>(__builtin_clz(window));
  SkipBits(zeros + 1);
  if (zeros == 0) return 0;
  return GetBits(zeros) + ((1u << zeros) - 1);
}

}  // namespace SPL
