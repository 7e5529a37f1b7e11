// mp4MuxGetAPIExt and the information function it hands out.
#include <cstring>

#include "mp4mux.h"

namespace {

constexpr uint32_t kApiExtInformation = 1;

constexpr uint32_t kInfoInterfaceVersion = 3;
constexpr uint32_t kInfoVersionText = 4;
constexpr uint32_t kInfoPlatformText = 5;

constexpr char kVersionText[] = "9.7.9.9267";
constexpr char kPlatformText[] = "QVPLATFORM_X64";

// Writes exactly the bytes of the answer: texts go without their terminating zero.
int32_t Information(uint32_t id, void* out) {
  if (out == nullptr) return 1;
  switch (id) {
    case kInfoInterfaceVersion: {
      const uint32_t one = 1;
      std::memcpy(out, &one, sizeof(one));
      return 0;
    }
    case kInfoVersionText:
      std::memcpy(out, kVersionText, sizeof(kVersionText) - 1);
      return 0;
    case kInfoPlatformText:
      std::memcpy(out, kPlatformText, sizeof(kPlatformText) - 1);
      return 0;
    default:
      return 1;
  }
}

}  // namespace

extern "C" MP4MUX_API void* mp4MuxGetAPIExt(uint32_t id) {
  if (id != kApiExtInformation) return nullptr;
  mp4mux_info_fn information = Information;
  return reinterpret_cast<void*>(information);
}
