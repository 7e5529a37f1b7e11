// Stream detectors of JPEG 2000 input: a raw codestream sequence, and JP2 files or Motion
// JPEG 2000 data. Each keeps the header values its probe found.
#pragma once

#include <cstdint>

#include "spl/jpeg2000/jp2_headers.h"
#include "spl/stream_detector_base.h"

namespace mux_mp4_jp2 {

class JP2StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  JP2Hdr siz;
};

// A raw codestream: the first marker is SOC, the next one a readable SIZ segment, and two
// tile-part, data or end markers follow. With scanForFileHeader, data that holds a 'jp2h'
// anywhere is a JP2 file and refused.
bool ProbeJpeg2000Codestream(JP2StreamDescriptor& det, const uint8_t* data, uint32_t size, bool scanForFileHeader);

}  // namespace mux_mp4_jp2

namespace mux_mp4_mjp2 {

class MJP2StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  JP2Hdr siz;
  Ihdr ihdr;
  ColrHdr colr;
  Jp2FileHdr fileHeader;  // not used by the probe
};

// JP2 or Motion JPEG 2000 data: a SIZ segment, an 'ihdr' box and a 'colr' box anywhere in
// the data, in any order.
bool ProbeMotionJpeg2000(MJP2StreamDescriptor& det, const uint8_t* data, uint32_t size);

}  // namespace mux_mp4_mjp2
