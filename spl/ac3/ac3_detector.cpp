#include "spl/ac3/ac3_detector.h"

#include <algorithm>

#include "spl/ac3/ac3_sample.h"
#include "spl/ac3/ac3_scanner.h"
#include "spl/consistency_rule.h"

namespace SPL_AC3 {

namespace {

struct Ac3Format {
  bool Parse(AC3Hdr& h, const uint8_t* p, uint32_t size) const { return ParseHeaderAt(h, p, size); }
  uint32_t FrameSize(const AC3Hdr& h) const { return h.frameSize; }
  bool Consistent(const AC3Hdr& a, const AC3Hdr& b) const { return HeadersMatch(a, b); }
};

}  // namespace

bool AC3StreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool strict) {
  if (data == nullptr || size < 2) return false;
  if (!strict && !IsAc3Sync(data)) return false;
  AC3Parser scanner;
  if (!SPL::DetectByConsistency(scanner, data, size, strict, Ac3Format{}, header)) return false;
  // The configuration: the first sample of the stream, as far as the data holds it.
  scanner.SetData(data, size);
  const uint8_t* p = nullptr;
  AC3Sample sample;
  while ((p = scanner.FindNextSync()) != nullptr) {
    sample = AC3SampleAt(p, scanner.RemainingFromSync());
    if (sample.state == SPL::HeaderState::kValid) break;
  }
  if (p == nullptr) return false;
  const uint32_t rest = static_cast<uint32_t>(data + size - p);
  if (!SetData(p, std::min(sample.length, rest))) return false;
  SetResult(1);
  return true;
}

}  // namespace SPL_AC3
