// MPEG-1/2 video stream detector: a sequence header (with its extension in MPEG-2) followed,
// past any further sequence-level headers, GOP headers and user data, by an I or P picture.
// The stream's description is the sequence header and extension bytes.
#pragma once

#include <cstdint>

#include "spl/mpeg2/picture_headers.h"
#include "spl/mpeg2/sequence_extensions.h"
#include "spl/mpeg2/sequence_header.h"
#include "spl/stream_detector_base.h"

namespace SPL_VES {

class VESStreamDetector : public SPL::BaseStreamDetector {
 public:
  // `strict` applies to the GOP headers between the sequence header and the picture. False
  // also when memory for the description runs out (AllocationFailed()).
  bool Detect(const uint8_t* data, uint32_t size, bool strict);
  bool AllocationFailed() const { return allocationFailed_; }
  bool IsMpeg2() const { return sequenceExtension.IsValid(); }

  VESSeqHdr sequenceHeader;
  VESSeqExt sequenceExtension;
  VESPictureHdr pictureHeader;
  VESPictureCodingExt pictureCodingExtension;

 private:
  bool allocationFailed_ = false;
};

}  // namespace SPL_VES
