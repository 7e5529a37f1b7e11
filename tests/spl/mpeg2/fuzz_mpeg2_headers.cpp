// The MPEG-1/2 video header readers at every start code of an exactly sized copy of the
// input, each bounded by the next start code as the parser reads them, and the stream
// detector over the whole copy.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "spl/mpeg2/markers.h"
#include "spl/mpeg2/picture_geometry.h"
#include "spl/mpeg2/picture_headers.h"
#include "spl/mpeg2/sequence_extensions.h"
#include "spl/mpeg2/sequence_header.h"
#include "spl/mpeg2/stream_detector.h"
#include "spl/sync_scanners.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The cap of 16 MiB also keeps the casts to uint32_t below from losing bits.
  if (size > (1u << 24)) return 0;
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size + 1]);
  if (size > 0) std::memcpy(exact.get(), data, size);
  const uint8_t* const end = exact.get() + size;
  SPL_VES::VESParser scanner;
  scanner.SetData(exact.get(), static_cast<uint32_t>(size));
  // The scanner runs one start code ahead: `q` ends the unit at `p` and becomes the next `p`. At
  // the last unit `q` is null and the end of the input takes its place.
  for (const uint8_t* p = scanner.FindNextSync(); p != nullptr;) {
    const uint8_t* q = scanner.FindNextSync();
    const uint32_t n = static_cast<uint32_t>((q != nullptr ? q : end) - p);
    // The readers see the unit alone and then everything up to the end of the input, where a
    // header may run on into the units after it.
    for (uint32_t length : {n, static_cast<uint32_t>(end - p)}) {
      SPL_VES::VESSeqHdr header;
      SPL_VES::VESSeqExt extension;
      const bool sequence = header.Parse(p, length, true);
      extension.Parse(p, length, true);
      SPL_VES::VESHdrSeqDisplayExt display;
      // The parity of the length picks the strict flag, so inputs reach both modes without another
      // loop.
      display.Parse(p, length, length & 1);
      SPL_VES::VESPictureCodingExt coding;
      coding.Parse(p, length);
      SPL_VES::VESGop gop;
      gop.Parse(p, length, length & 1);
      SPL_VES::VESPictureHdr picture;
      // A picture header that is accepted must have a type from 1 to 4.
      if (picture.Parse(p, length) && (picture.pictureType < 1 || picture.pictureType > 4)) abort();
      SPL_VES::VESHdrUserData user;
      user.Parse(p, length);
      SPL_VES::VESSystemHdr system;
      system.Parse(p, length);
      if (sequence) {
        if (header.frameDuration <= 0) abort();
        // The extension was offered the same bytes as the header. Whatever that left in it,
        // neither spacing may be 0.
        const SPL_VES::PictureGeometry g = SPL_VES::GeometryOf(header, &extension);
        if (g.hSpacing == 0 || g.vSpacing == 0) abort();
      }
    }
    p = q;
  }
  for (bool strict : {true, false}) {
    SPL_VES::VESStreamDetector d;
    if (d.Detect(exact.get(), static_cast<uint32_t>(size), strict)) {
      // The description kept must be at least a minimal sequence header and no longer than the
      // input it was taken from.
      if (d.GetDataSize() < SPL_VES::VESSeqHdr::kMinSize || d.GetDataSize() > size || !d.sequenceHeader.IsValid()) {
        abort();
      }
    }
  }
  return 0;
}
