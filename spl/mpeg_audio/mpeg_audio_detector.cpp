/*
 * Locates a first frame header that parses, then hops from frame to frame by the computed frame
 * size and compares each header with the one before it. The size in the working header decides
 * where the search for the next one starts. When enough pairs agree, or the data runs out under
 * the relaxed rules, a copy of the first frame is stored.
 */
#include "spl/mpeg_audio/mpeg_audio_detector.h"

#include <algorithm>

#include "spl/sync_scanners.h"

namespace SPL_AES {

namespace {

constexpr uint32_t kAgreeingPairs = 5;  // more than this many accept

bool ParseAt(AESHdr& h, const uint8_t* p, uint32_t size) {
  // Parse takes a signed size, so a larger window is clamped instead of turning negative and
  // counting as too short.
  return h.Parse(p, static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX)));
}

}  // namespace

bool AESStreamDescriptor::Detect(const uint8_t* data, uint32_t size, uint32_t strict) {
  header.Reset();
  if (data == nullptr) return false;
  AESParser scanner;
  scanner.SetData(data, size);
  AESHdr working;
  const uint8_t* p = nullptr;
  while ((p = scanner.FindNextSync()) != nullptr) {
    if (ParseAt(working, p, scanner.RemainingFromSync())) break;
  }
  if (p == nullptr) return false;
  const bool isStrict = strict == 1;
  if (!isStrict && p != data) return false;
  header = working;
  const uint8_t* first = p;
  // The end of the data may cut the first frame off; the copy then holds just the bytes present.
  const uint32_t firstBytes = std::min<uint32_t>(static_cast<uint32_t>(working.frameSize),
                                                 static_cast<uint32_t>(data + size - p));
  auto accept = [&] {
    if (!SetData(first, firstBytes)) return false;
    SetResult(1);
    return true;
  };
  uint32_t count = 0;
  AESHdr fresh;
  for (;;) {
    const uint32_t frameSize = static_cast<uint32_t>(working.frameSize);
    if (scanner.RemainingFromSync() < frameSize) return isStrict ? false : accept();
    scanner.Skip(static_cast<int32_t>(frameSize));
    const uint8_t* q = scanner.FindNextSync();
    // Data that ends exactly after the first frame leaves no pair to compare, so relaxed mode
    // refuses it too.
    if (q == nullptr) return isStrict || count == 0 ? false : accept();
    if (isStrict && static_cast<uint64_t>(q - p) != frameSize) return false;
    if (!ParseAt(fresh, q, scanner.RemainingFromSync())) {
      if (isStrict) return false;
      continue;  // relaxed: the search goes on one frame past q, with the same header
    }
    if (!HeadersDiffer(working, fresh)) {
      if (++count > kAgreeingPairs) return accept();
      working = fresh;
      p = q;
    } else {
      working = fresh;
      header = fresh;
    }
  }
}

}  // namespace SPL_AES
