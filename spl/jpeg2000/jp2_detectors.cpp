/*
 * Recognises raw JPEG 2000 codestreams and JP2 or Motion JPEG 2000 data by moving a scanner from
 * sync to sync and parsing headers where it stops, leaving them in the detector.
 */
#include "spl/jpeg2000/jp2_detectors.h"

#include <cstring>

#include "spl/jpeg2000/jp2_bytes.h"
#include "spl/jpeg2000/jp2_scanners.h"

namespace mux_mp4_jp2 {

bool ProbeJpeg2000Codestream(JP2StreamDescriptor& det, const uint8_t* data, uint32_t size, bool scanForFileHeader) {
  // Cleared before the null check, so a refused call doesn't keep the SIZ of an earlier probe.
  det.siz.Reset();
  if (data == nullptr) return false;
  if (scanForFileHeader && size != 0 && memmem(data, size, "jp2h", 4) != nullptr) return false;
  JP2Parser scanner(2);
  scanner.SetData(data, size);
  const uint8_t* end = data + size;
  const uint8_t* p = scanner.FindNextSync();
  if (p == nullptr || p[1] != SPL_JP2::kSoc) return false;
  uint32_t count = 0;
  // The second marker must parse as SIZ; after that, others are skipped. SOC, SIZ, SOT, SOD is
  // accepted at SOD.
  while (!(count == 2 && det.siz.IsValid())) {
    const uint8_t* q = scanner.FindNextSync();
    if (q == nullptr) return false;
    if (!det.siz.IsValid()) {
      if (!det.siz.Parse(q, static_cast<uint32_t>(end - q))) return false;
    } else if (q[1] == SPL_JP2::kSot || q[1] == SPL_JP2::kSod || q[1] == SPL_JP2::kEoc) {
      ++count;
    }
  }
  return true;
}

}  // namespace mux_mp4_jp2

namespace mux_mp4_mjp2 {

bool ProbeMotionJpeg2000(MJP2StreamDescriptor& det, const uint8_t* data, uint32_t size) {
  det.siz.Reset();
  det.ihdr.Reset();
  det.colr.Reset();
  if (data == nullptr) return false;
  MJP2Parser scanner(2);
  scanner.SetData(data, size);
  const uint8_t* end = data + size;
  for (const uint8_t* p = scanner.FindNextSync(); p != nullptr; p = scanner.FindNextSync()) {
    const uint32_t left = static_cast<uint32_t>(end - p);
    // Each header is tried at successive stops until it parses, then left alone, so the first
    // valid one is kept.
    if (!det.siz.IsValid()) det.siz.Parse(p, left);
    if (!det.colr.IsValid()) det.colr.Parse(p, left);
    if (!det.ihdr.IsValid()) det.ihdr.Parse(p, left);
    if (det.siz.IsValid() && det.colr.IsValid() && det.ihdr.IsValid()) return true;
  }
  return false;
}

}  // namespace mux_mp4_mjp2
