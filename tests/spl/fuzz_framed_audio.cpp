// Drives the AC-3 and MPEG audio header readers, the AC-3 sample reader and both detectors
// (both rules) over arbitrary bytes: what they report stays inside the input and within the
// syntax.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "spl/ac3/ac3_detector.h"
#include "spl/ac3/ac3_header.h"
#include "spl/ac3/ac3_sample.h"
#include "spl/ac3/ac3_scanner.h"
#include "spl/mpeg_audio/mpeg_audio_detector.h"
#include "spl/mpeg_audio/mpeg_audio_header.h"
#include "spl/sync_scanners.h"

namespace {

void Check(bool ok) {
  // Aborting turns a broken rule into a crash, which the fuzzer records together with the input.
  if (!ok) std::abort();
}

void WalkAc3(const uint8_t* data, uint32_t n) {
  SPL_AC3::AC3Parser scanner;
  scanner.SetData(data, n);
  while (const uint8_t* p = scanner.FindNextSync()) {
    const uint32_t rest = scanner.RemainingFromSync();
    SPL_AC3::AC3Hdr h;
    if (SPL_AC3::ParseHeaderAt(h, p, rest)) {
      // Limits for any accepted header: the size is at least the two sync bytes, and six channels
      // are 5.1 with the LFE counted.
      Check(h.bsid <= 16 && h.frameSize >= 2 && h.sampleRate != 0 && h.frameDuration > 0 && h.channelCount >= 1 &&
            h.channelCount <= 6);
    }
    const SPL_AC3::AC3Sample sample = SPL_AC3::AC3SampleAt(p, rest);
    // Only a valid sample promises a length; in the other states the length is left unchecked.
    Check(sample.state != SPL::HeaderState::kValid || sample.length >= 2);
  }
  for (bool strict : {false, true}) {
    SPL_AC3::AC3StreamDescriptor detector;
    if (detector.Detect(data, n, strict)) {
      // Acceptance must come with a valid header and a non-empty copy no longer than the input.
      Check(detector.header.IsValid() && detector.GetDataSize() <= n && detector.GetDataSize() != 0);
      Check(detector.GetData() != nullptr);
    }
  }
}

void WalkMpegAudio(const uint8_t* data, uint32_t n) {
  SPL_AES::AESParser scanner;
  scanner.SetData(data, n);
  while (const uint8_t* p = scanner.FindNextSync()) {
    SPL_AES::AESHdr h;
    // A refused header is no failure: arbitrary bytes often look like a sync, so the walk moves on
    // to the next one.
    if (!h.Parse(p, static_cast<int32_t>(scanner.RemainingFromSync()))) continue;
    Check(h.frameSize > 0 && h.frameSize < 8192 && h.sampleRate >= 8000 && h.frameDuration > 0);
  }
  for (uint32_t strict : {0u, 1u}) {
    SPL_AES::AESStreamDescriptor detector;
    if (detector.Detect(data, n, strict)) {
      Check(detector.header.IsValid() && detector.GetDataSize() != 0 && detector.GetDataSize() <= n);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Larger inputs are skipped; up to 1048576 bytes, the sizes also fit the signed parameters
  // further down.
  if (size > (1u << 20)) return 0;
  const uint32_t n = static_cast<uint32_t>(size);
  WalkAc3(data, n);
  WalkMpegAudio(data, n);
  return 0;
}
