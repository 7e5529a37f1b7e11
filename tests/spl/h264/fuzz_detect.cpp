// The H.264 stream detector on an exactly sized copy of the input; a detection keeps a
// description no larger than the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "spl/h264/stream_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size + 1]);
  if (size > 0) std::memcpy(exact.get(), data, size);
  for (bool requireSlice : {true, false}) {
    SPL_H264::H264StreamDescriptor d;
    if (d.Detect(exact.get(), static_cast<uint32_t>(size), requireSlice)) {
      if (d.GetDataSize() == 0 || d.GetDataSize() > size || !d.sps.IsValid()) abort();
    }
  }
  return 0;
}
