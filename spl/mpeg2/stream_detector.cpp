#include "spl/mpeg2/stream_detector.h"

#include "spl/mpeg2/markers.h"
#include "spl/sync_scanners.h"

namespace SPL_VES {

namespace {

// The scanner's next start code, or null.
const uint8_t* Next(VESParser& scanner) { return scanner.FindNextSync(); }

// Moves q over the headers that may stand between a sequence header and its first picture.
// False when the data ends first.
bool SkipToPicture(VESParser& scanner, bool strict, const uint8_t*& q) {
  // Local objects take these headers, so a repeated sequence header does not overwrite the one
  // Detect has stored.
  VESSeqHdr header;
  VESSeqExt extension;
  VESGop gop;
  VESHdrUserData userData;
  VESHdrSeqDisplayExt display;
  for (;;) {
    bool any = false;
    if (header.Parse(q, scanner.RemainingFromSync(), true)) {
      any = true;
      if ((q = Next(scanner)) == nullptr) return false;
    }
    if (extension.Parse(q, scanner.RemainingFromSync(), true)) {
      any = true;
      if ((q = Next(scanner)) == nullptr) return false;
    }
    if (gop.Parse(q, scanner.RemainingFromSync(), strict)) {
      any = true;
      if ((q = Next(scanner)) == nullptr) return false;
    }
    if (userData.Parse(q, scanner.RemainingFromSync())) {
      any = true;
      if ((q = Next(scanner)) == nullptr) return false;
    }
    if (display.Parse(q, scanner.RemainingFromSync(), true)) {
      if ((q = Next(scanner)) == nullptr) return false;
    } else if (!any) {
      // A full pass recognised nothing, so q stands at some other start code. It need not be a
      // picture; the caller's Parse decides that.
      return true;
    }
  }
}

}  // namespace

bool VESStreamDetector::Detect(const uint8_t* data, uint32_t size, bool strict) {
  Reset();
  allocationFailed_ = false;
  // The early returns below can come before these are parsed, and IsMpeg2() would otherwise answer
  // from a previous call.
  sequenceHeader.Reset();
  sequenceExtension.Reset();
  pictureHeader.Reset();
  pictureCodingExtension.Reset();
  VESParser scanner;
  scanner.SetData(data, size);
  for (;;) {
    const uint8_t* p = Next(scanner);
    if (p == nullptr) return false;
    if (!sequenceHeader.Parse(p, scanner.RemainingFromSync(), true)) continue;
    // Start code patterns inside the header's own fields or matrices do not end it.
    const uint8_t* q = Next(scanner);
    while (q != nullptr && q < p + sequenceHeader.Size()) q = Next(scanner);
    if (q == nullptr) return false;
    // q moves on only past a valid extension. In MPEG-1 it stays at the start code after the
    // header, so the description from p to q ends there.
    if (sequenceExtension.Parse(q, scanner.RemainingFromSync(), true) && (q = Next(scanner)) == nullptr) return false;
    if (!SetData(p, static_cast<uint32_t>(q - p))) {
      // Tells this false from the one for a stream that was not found.
      allocationFailed_ = true;
      return false;
    }
    if (!SkipToPicture(scanner, strict, q)) return false;
    if (!pictureHeader.Parse(q, scanner.RemainingFromSync())) continue;
    if (pictureHeader.pictureType != kIPicture && pictureHeader.pictureType != kPPicture) continue;
    SetResult(1);
    // The coding extension is optional: without one the scan runs to the end of the data,
    // pictureCodingExtension does not become valid, and the result is still true.
    for (const uint8_t* s = Next(scanner); s != nullptr; s = Next(scanner)) {
      if (pictureCodingExtension.Parse(s, scanner.RemainingFromSync())) break;
    }
    return true;
  }
}

}  // namespace SPL_VES
