/*
 * Recognises H.263 by taking the first start code whose header parses as the first picture,
 * storing the bytes up to the next sync with SetData, and checking a later picture against it. A
 * single scanner runs through the data, so each search continues after the previous sync.
 */
#include "spl/h263/stream_descriptor.h"

#include "spl/sync_scanners.h"

namespace SPL_H263 {

bool H263StreamDescriptor::Detect(const uint8_t* data, uint32_t size, uint32_t mode) {
  Reset();
  allocationFailed_ = false;
  picture.Reset();
  const uint8_t* const end = data + size;
  auto rest = [end](const uint8_t* p) { return static_cast<uint32_t>(end - p); };
  H263Parser scanner;
  scanner.SetData(data, size);
  const uint8_t* p = nullptr;
  do {
    p = scanner.FindNextSync();
    if (p == nullptr) return false;
  } while (!picture.Parse(p, rest(p)));
  const bool anywhere = mode == 1;
  if (!anywhere && p != data) return false;
  const uint8_t* q = scanner.FindNextSync();
  if (q != nullptr) {
    if (!SetData(p, static_cast<uint32_t>(q - p))) {
      allocationFailed_ = true;
      return false;
    }
    const uint8_t* r = scanner.FindNextSync();
    if (r != nullptr) {
      H263HdrPicture third;
      // The second sync only ends the first picture; its header is not parsed. Mode 0 also accepts
      // data that ends before a third sync.
      if (!third.Parse(r, rest(r)) || third.source_format != picture.source_format) return false;
    } else if (anywhere) {
      return false;
    }
  } else if (anywhere) {
    return false;
  }
  SetResult(1);
  return true;
}

}  // namespace SPL_H263
