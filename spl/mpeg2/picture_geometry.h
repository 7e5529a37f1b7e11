// Picture size and sample aspect of a sequence: MPEG-2 extends the size fields with the
// sequence extension and codes the display aspect ratio; MPEG-1 (no extension) codes the
// aspect of a pel.
#pragma once

#include <cstdint>

#include "spl/mpeg2/sequence_extensions.h"
#include "spl/mpeg2/sequence_header.h"

namespace SPL_VES {

struct PictureGeometry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t hSpacing = 1;  // sample aspect: width over height of a sample, reduced
  uint16_t vSpacing = 1;
};

// extension may be null or not valid: the stream is then MPEG-1.
PictureGeometry GeometryOf(const VESSeqHdr& header, const VESSeqExt* extension);

}  // namespace SPL_VES
