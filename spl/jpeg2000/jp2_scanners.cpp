/*
 * Finds candidate sync positions for the two scanners; Search returns the first match from `from`
 * up to and including `last`, or null.
 */
#include "spl/jpeg2000/jp2_scanners.h"

#include <cstring>

#include "spl/jpeg2000/jp2_bytes.h"

namespace mux_mp4_jp2 {

bool JP2Parser::IsSync(const uint8_t* p) const { return p[0] == SPL_JP2::kMarkerPrefix; }

const uint8_t* JP2Parser::Search(const uint8_t* from, const uint8_t* last) const {
  if (from > last) return nullptr;
  // `last` is itself a candidate, hence the + 1; the check above keeps the difference from going
  // negative before the cast.
  return static_cast<const uint8_t*>(std::memchr(from, SPL_JP2::kMarkerPrefix, static_cast<size_t>(last - from) + 1));
}

}  // namespace mux_mp4_jp2

namespace mux_mp4_mjp2 {

bool MJP2Parser::IsSync(const uint8_t* p) const { return p[0] == SPL_JP2::kMarkerPrefix; }

bool MJP2Parser::IsCodestreamBox(const uint8_t* p) const { return SPL_JP2::IsBoxType(p, "jp2c"); }

const uint8_t* MJP2Parser::Search(const uint8_t* from, const uint8_t* last) const {
  const uint8_t* end = last + SyncLength();  // the window's end
  for (const uint8_t* p = from; p <= last; ++p) {
    if (IsSync(p)) return p;
    // The type comparison reads four bytes, which may exceed the sync length, so near the window's
    // end only the one-byte marker test applies.
    if (end - p >= 4 && (IsCodestreamBox(p) || SPL_JP2::IsBoxType(p, "ihdr") || SPL_JP2::IsBoxType(p, "colr"))) {
      return p;
    }
  }
  return nullptr;
}

}  // namespace mux_mp4_mjp2
