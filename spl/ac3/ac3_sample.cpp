#include "spl/ac3/ac3_sample.h"

#include <algorithm>

namespace SPL_AC3 {

namespace {
// Substream frames a sample may hold: eight independent substreams with their dependents.
constexpr uint32_t kMaxFramesPerSample = 64;
}  // namespace

bool ParseHeaderAt(AC3Hdr& header, const uint8_t* p, uint32_t size) {
  return header.Parse(p, static_cast<int32_t>(std::min(size, AC3Hdr::kMaxHeaderBytes)));
}

bool StartsSample(const AC3Hdr& header) {
  return !header.IsEAC3() || (header.strmtyp != 1 && header.substreamid == 0);
}

AC3Sample AC3SampleAt(const uint8_t* p, uint32_t size) {
  AC3Sample sample;
  AC3Hdr& first = sample.header;
  if (!ParseHeaderAt(first, p, size)) {
    sample.state = first.NeedsMoreData() ? SPL::HeaderState::kNeedsMoreData : SPL::HeaderState::kInvalid;
    return sample;
  }
  if (!StartsSample(first) || first.frameSize < 2) return sample;
  sample.state = SPL::HeaderState::kValid;
  uint64_t length = first.frameSize;
  for (uint32_t frames = 1; first.IsEAC3() && frames < kMaxFramesPerSample && length + 2 <= size; ++frames) {
    AC3Hdr next;
    if (!ParseHeaderAt(next, p + length, static_cast<uint32_t>(size - length))) break;
    if (!next.IsEAC3() || StartsSample(next) || next.bigEndian != first.bigEndian) break;
    length += next.frameSize;
  }
  sample.length = static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX));
  return sample;
}

}  // namespace SPL_AC3
