// SEI NAL units against a sequence parameter set with HRD and picture timing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "spl/h264/sei.h"
#include "spl/h264/sps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Baseline set with VUI timing and a NAL HRD (one CPB).
  static const uint8_t kSps[] = {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x1e, 0xf6, 0x16, 0x27,
                                 0x42, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00, 0x65,
                                 0xc0, 0x00, 0x1f, 0x48, 0x01, 0xf4, 0x57, 0xbd, 0xf0, 0x10};
  SPL_H264::H264HdrSeqParSet sps;
  sps.Parse(kSps, sizeof kSps);
  std::vector<uint8_t> nal = {0, 0, 1, 6};
  nal.insert(nal.end(), data, data + size);
  SPL_H264::H264HdrSEI sei;
  sei.Parse(nal.data(), static_cast<int32_t>(nal.size()), &sps);
  sei.Parse(nal.data(), static_cast<int32_t>(nal.size()), nullptr);
  return 0;
}
