// Picture parameter sets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "spl/h264/pps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> nal = {0, 0, 1};
  nal.insert(nal.end(), data, data + size);
  SPL_H264::H264HdrPictParSet pps;
  pps.Parse(nal.data(), static_cast<int32_t>(nal.size()));
  // A set reported valid must keep to the standard's limits of eight slice groups and 32 list 0
  // references; a rejected set goes unchecked.
  if (pps.IsValid() && (pps.num_slice_groups_minus1 > 7 || pps.num_ref_idx_l0_default_active_minus1 > 31)) abort();
  return 0;
}
