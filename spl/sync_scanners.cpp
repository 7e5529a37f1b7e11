#include "spl/sync_scanners.h"

#include "spl/sync_search.h"

namespace SPL {

namespace {

// Start codes are found through their 01 byte, which is rare both in coded data and in
// runs of zeros, and the 00 before it.
constexpr SyncKey kStartCodeKey{0xFF, 0x01, 2};
constexpr SyncKey kSecondZero{0xFF, 0x00, 1};

bool IsStartCode3(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

}  // namespace

const uint8_t* FindStartCode(const uint8_t* from, const uint8_t* end) {
  if (end - from < 3) return nullptr;
  return SearchSync(from, end - 3, kStartCodeKey, kSecondZero, IsStartCode3);
}

bool StartCodeParser::IsSync(const uint8_t* p) const { return IsStartCode3(p); }

const uint8_t* StartCodeParser::Search(const uint8_t* from, const uint8_t* last) const {
  return SearchSync(from, last, kStartCodeKey, kSecondZero, IsStartCode3);
}

}  // namespace SPL

namespace SPL_H264 {

bool H264Parser::IsSync(const uint8_t* p) const {
  return SPL::IsStartCode3(p) || (p[0] == 0 && SPL::IsStartCode3(p + 1));
}

// Every sync starts at a three-byte start code or one byte before it, so the first start
// code at or after `from` decides: a 00 in front of it makes the four-byte form.
const uint8_t* H264Parser::Search(const uint8_t* from, const uint8_t* last) const {
  const uint8_t* code = SPL::FindStartCode(from, last + 4);
  if (code == nullptr) return nullptr;
  if (code > from && code[-1] == 0) return code - 1;
  return code <= last ? code : nullptr;
}

}  // namespace SPL_H264

namespace SPL_H263 {

namespace {

bool IsPictureStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && (p[2] & 0xFC) == 0x80; }

}  // namespace

bool H263Parser::IsSync(const uint8_t* p) const { return IsPictureStartCode(p); }

const uint8_t* H263Parser::Search(const uint8_t* from, const uint8_t* last) const {
  return SPL::SearchSync(from, last, SPL::SyncKey{0xFC, 0x80, 2}, SPL::kSecondZero, IsPictureStartCode);
}

}  // namespace SPL_H263

namespace SPL_AES {

namespace {

// Lanes of the 16 positions from p that hold FF and a byte with its top three bits set; bytes
// p to p + 16 are read.
uint32_t FrameSyncLanes(const uint8_t* p) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i top = _mm_set1_epi8(static_cast<char>(0xE0));
  const __m128i sync = _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(static_cast<char>(0xFF))),
                                     _mm_cmpeq_epi8(_mm_and_si128(second, top), top));
  return static_cast<uint32_t>(_mm_movemask_epi8(sync));
}

}  // namespace

// The sync is two bytes, so the search reads one byte past the last position: the window end
// of a scanner with sync length 2.
const uint8_t* AESParser::Search(const uint8_t* from, const uint8_t* last) const {
  return SPL::SearchByLanes(from, last, FrameSyncLanes, IsFrameSync);
}

}  // namespace SPL_AES
