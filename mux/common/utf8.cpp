// UTF-8 helpers for host path names.
#include "mux/common/utf8.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

namespace mp4mux {
namespace {

// The top two bits of a continuation byte are 10: 0xAC & 0xC0 is 0x80, while a lead byte such as
// 0xE2 gives 0xC0.
bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Continuation bytes that follow a lead byte; -1 for a byte that cannot lead.
int ContinuationCount(uint8_t lead) {
  if (lead < 0x80) return 0;
  if ((lead & 0xE0) == 0xC0) return 1;
  if ((lead & 0xF0) == 0xE0) return 2;
  if ((lead & 0xF8) == 0xF0) return 3;
  return -1;
}

// Indexed by the continuation count, it keeps the payload bits of the lead byte: 0xE2 has count 2,
// and 0xE2 & 0x0F leaves 2.
constexpr uint8_t kLeadPayloadMask[] = {0x7F, 0x1F, 0x0F, 0x07};
constexpr uint32_t kLargestCodePoint = 0x10FFFF;

}  // namespace

bool IsValidUtf8(const char* s) {
  if (s == nullptr) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(s);
  while (*p != 0) {
    const int count = ContinuationCount(*p++);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
      if (!IsContinuation(*p++)) return false;  // the terminator stops here too
    }
  }
  return true;
}

uint64_t Utf16Length(const char* s) {
  if (s == nullptr) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(s);
  uint64_t units = 1;  // the terminator
  for (; *p != 0; ++p) {
    if (!IsContinuation(*p)) units += ContinuationCount(*p) == 3 ? 2 : 1;
  }
  return units;
}

int32_t Utf8ToUtf32(const uint8_t* src, uint32_t* dst, int32_t n) {
  int32_t written = 0;
  uint32_t previous = 0;
  int32_t i = 0;
  while (i < n) {
    const int count = ContinuationCount(src[i]);
    if (count < 0) {
      ++i;
      // Continuation bytes met where a lead is due also have count -1 and land here, so 41 80
      // decodes to 0x41 twice.
      dst[written++] = previous;
      continue;
    }
    // The sequence takes count + 1 bytes and n - i are left. With two left, a three-byte lead
    // stops here, before src is read past n.
    if (count >= n - i) break;
    uint32_t code_point = src[i] & kLeadPayloadMask[count];
    // Each byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    for (int k = 1; k <= count; ++k) code_point = (code_point << 6) | (src[i + k] & 0x3Fu);
    i += count + 1;
    dst[written++] = code_point;
    previous = code_point;
  }
  return written;
}

int32_t Utf8ToUtf16(const char* src, uint16_t* dst, uint64_t dst_units, int32_t n) {
  if (src == nullptr || dst == nullptr || n <= 0) return 0;
  // A code point uses up at least one byte, so n entries hold any result.
  std::unique_ptr<uint32_t[]> code_points(new (std::nothrow) uint32_t[static_cast<size_t>(n)]);
  if (!code_points) return -1;
  const int32_t count = Utf8ToUtf32(reinterpret_cast<const uint8_t*>(src), code_points.get(), n);
  // Stray bytes after a four-byte sequence repeat it, so the units can outnumber the bytes;
  // the count must still fit the result.
  const uint64_t capacity = std::min<uint64_t>(dst_units, std::numeric_limits<int32_t>::max());
  uint64_t units = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t c = code_points[i];
    // Four-byte sequences have 21 payload bits and reach 0x1FFFFF, more than a surrogate pair can
    // express.
    if (c > kLargestCodePoint) return 0;
    const uint64_t needed = c > 0xFFFF ? 2 : 1;
    // units never passes capacity, so the subtraction cannot wrap. Asking for both units at once
    // keeps a pair from being cut in half.
    if (capacity - units < needed) return 0;
    if (needed == 1) {
      dst[units++] = static_cast<uint16_t>(c);
    } else {
      // The offset fits 20 bits, ten for each half: U+1F600 gives 0xF600, split into 0x3D and
      // 0x200 and written as D83D DE00.
      const uint32_t offset = c - 0x10000;
      dst[units++] = static_cast<uint16_t>(0xD800 | ((offset >> 10) & 0x3FF));
      dst[units++] = static_cast<uint16_t>(0xDC00 | (offset & 0x3FF));
    }
  }
  return static_cast<int32_t>(units);
}

}  // namespace mp4mux
