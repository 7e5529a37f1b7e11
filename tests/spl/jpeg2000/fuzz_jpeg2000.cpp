// Drives the JPEG 2000 probes and header readers over arbitrary bytes: both probes (the
// codestream one with and without the JP2 header scan) and each header reader at every sync
// of both scanners. Checks that a codestream taken with the scan holds no 'jp2h' and that
// a JP2 file taken by its probe has all three headers.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "spl/jpeg2000/jp2_detectors.h"
#include "spl/jpeg2000/jp2_headers.h"
#include "spl/jpeg2000/jp2_scanners.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void ParseEverywhere(SPL::BaseParserSimple& scanner, const uint8_t* data, uint32_t size) {
  scanner.SetData(data, size);
  const uint8_t* end = data + size;
  while (const uint8_t* p = scanner.FindNextSync()) {
    Check(p >= data && p < end);
    const uint32_t left = static_cast<uint32_t>(end - p);
    mux_mp4_jp2::JP2Hdr siz;
    mux_mp4_mjp2::Ihdr ihdr;
    mux_mp4_mjp2::ColrHdr colr;
    mux_mp4_mjp2::Jp2FileHdr file;
    siz.Parse(p, left);
    ihdr.Parse(p, left);
    colr.Parse(p, left);
    file.Parse(p, left);
    Check(!(siz.IsValid() && ihdr.IsValid()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const uint32_t n = static_cast<uint32_t>(size);
  mux_mp4_jp2::JP2StreamDescriptor codestream;
  if (mux_mp4_jp2::ProbeJpeg2000Codestream(codestream, data, n, true)) {
    Check(codestream.siz.IsValid() && memmem(data, size, "jp2h", 4) == nullptr);
  }
  if (mux_mp4_jp2::ProbeJpeg2000Codestream(codestream, data, n, false)) Check(codestream.siz.IsValid());
  mux_mp4_mjp2::MJP2StreamDescriptor files;
  if (mux_mp4_mjp2::ProbeMotionJpeg2000(files, data, n)) {
    Check(files.siz.IsValid() && files.ihdr.IsValid() && files.colr.IsValid());
  }
  mux_mp4_jp2::JP2Parser markers(2);
  ParseEverywhere(markers, data, n);
  mux_mp4_mjp2::MJP2Parser boxes(2);
  ParseEverywhere(boxes, data, n);
  return 0;
}
