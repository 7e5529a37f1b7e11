// Sequence and subset sequence parameter sets; a valid set must report a usable frame duration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "spl/h264/sps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is the NAL unit after its start code.
  std::vector<uint8_t> nal = {0, 0, 0, 1};
  nal.insert(nal.end(), data, data + size);
  const int32_t n = static_cast<int32_t>(nal.size());
  SPL_H264::H264HdrSeqParSet sps;
  SPL_H264::H264HdrSubSetSeqParSet subset;
  sps.Parse(nal.data(), n);
  subset.Parse(nal.data(), n);
  if (sps.IsValid() && sps.NeedsMoreData()) abort();
  if (sps.GetFrameDuration() <= 0 || subset.GetFrameDuration() <= 0) abort();
  return 0;
}
