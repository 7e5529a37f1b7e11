/*
 * Walks the start codes of a buffer until a layer header parses, then until an I-VOP parses with
 * that layer, and only then stores the description. Headers are parsed with all the data up to the
 * end of the buffer, not just up to the next start code.
 */
#include "spl/mpeg4/stream_descriptor.h"

#include "spl/mpeg4/vop.h"
#include "spl/sync_scanners.h"

namespace SPL_MPEG4 {

bool MPEG4StreamDescriptor::Detect(const uint8_t* data, uint32_t size) {
  Reset();
  allocationFailed_ = false;
  vol.Reset();
  sequenceStart = MPEG4HdrVisObjSeqStart();
  const uint8_t* const end = data + size;
  auto rest = [end](const uint8_t* p) { return static_cast<uint32_t>(end - p); };
  MPEG4Parser scanner(4);
  scanner.SetData(data, size);
  const uint8_t* first = nullptr;  // the visual object sequence start
  MPEG4HdrVisObjStart visualObject;
  const uint8_t* p = nullptr;
  for (;;) {
    p = scanner.FindNextSync();
    if (p == nullptr) return false;
    if (!sequenceStart.IsValid() && sequenceStart.Parse(p, rest(p))) {
      first = p;
      continue;
    }
    // The visual object gives the layer its default verid.
    if (p[3] == kVisualObject) visualObject.Parse(p, rest(p));
    // Each try resets vol, so after the break it holds the layer that the VOPs below are parsed
    // with.
    if (vol.Parse(p, rest(p), visualObject.IsValid() ? &visualObject : nullptr)) break;
  }
  if (first == nullptr) first = p;
  const uint8_t* q = scanner.FindNextSync();
  if (q == nullptr) return false;
  // Fixed before the search for the I-VOP, which moves q further on.
  const uint8_t* const descriptionEnd = q;
  MPEG4HdrVidObjPlane vop;
  for (; q != nullptr; q = scanner.FindNextSync()) {
    if (!vop.Parse(q, rest(q), vol) || vop.vop_coding_type != kVopI) continue;
    if (!SetData(first, static_cast<uint32_t>(descriptionEnd - first))) {
      allocationFailed_ = true;
      return false;
    }
    SetResult(1);
    return true;
  }
  return false;
}

}  // namespace SPL_MPEG4
