// The AC-3 sample: one AC-3 sync frame, or an E-AC-3 frame of independent substream 0 with
// the frames of the other substreams that follow it (dependent ones, further independent
// ones) up to the next frame of substream 0. They share one time span, so they play as one.
#pragma once

#include <cstdint>

#include "spl/ac3/ac3_header.h"
#include "spl/header_base.h"

namespace SPL_AC3 {

struct AC3Sample {
  SPL::HeaderState state = SPL::HeaderState::kInvalid;
  uint32_t length = 0;  // may pass the readable bytes when the sample is cut
  AC3Hdr header;        // of the first frame
};

// The sample starting at p, of which size bytes are readable. A frame of another substream
// does not start a sample (kInvalid). A following frame whose header is not readable yet
// ends the sample there.
AC3Sample AC3SampleAt(const uint8_t* p, uint32_t size);

// Whether the header starts a sample: every AC-3 frame, the E-AC-3 frames of independent
// substream 0.
bool StartsSample(const AC3Hdr& header);

// Parses the header at p with at most AC3Hdr::kMaxHeaderBytes of the size readable bytes.
bool ParseHeaderAt(AC3Hdr& header, const uint8_t* p, uint32_t size);

}  // namespace SPL_AC3
