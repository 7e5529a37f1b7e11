// The H.263 picture header at every picture start code of an exactly sized copy of the
// input, and the stream detector in both modes over all of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "spl/h263/picture_header.h"
#include "spl/h263/stream_descriptor.h"
#include "spl/sync_scanners.h"
#include "tests/fuzz/exact_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::unique_ptr<uint8_t[]> exact = fuzzsupport::ExactCopy(data, size);
  const uint8_t* bytes = exact.get();
  const uint32_t n = static_cast<uint32_t>(size);
  for (uint32_t mode : {0u, 1u}) {
    SPL_H263::H263StreamDescriptor detector;
    if (detector.Detect(bytes, n, mode)) {
      if (detector.GetDataSize() > n || !detector.picture.IsValid()) abort();
      if (mode == 0 && detector.GetDataSize() != 0 && std::memcmp(detector.GetData(), bytes, 3) != 0) abort();
    }
  }
  SPL_H263::H263Parser scanner;
  scanner.SetData(bytes, n);
  while (const uint8_t* p = scanner.FindNextSync()) {
    SPL_H263::H263HdrPicture header;
    if (header.Parse(p, n - static_cast<uint32_t>(p - bytes))) {
      // Custom sizes reach 2048 x 2044.
      if (header.GetWidth() < 0 || header.GetWidth() > 2048) abort();
      if (header.GetHeight() < 0 || header.GetHeight() > 2044) abort();
      if (header.GetFrameDuration() <= 0 || header.picture_type > SPL_H263::kPictureEP) abort();
    }
  }
  return 0;
}
