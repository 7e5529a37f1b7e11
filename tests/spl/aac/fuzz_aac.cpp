// Drives the AAC header readers and detectors over arbitrary bytes: the ADTS header at every
// ADTS sync, one LOAS frame header through every LOAS sync (configurations carry over), the
// AudioSpecificConfig, and both detectors in both modes. Checks that what they report stays
// inside the input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "spl/aac/aac_scanners.h"
#include "spl/aac/adts_detector.h"
#include "spl/aac/adts_header.h"
#include "spl/aac/audio_config.h"
#include "spl/aac/loas_detector.h"
#include "spl/aac/loas_header.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

int32_t Size32(size_t size) { return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size); }

void WalkAdts(const uint8_t* data, uint32_t size) {
  SPL_AAC::AACParser scanner;
  SPL_AAC::AACHdr h;
  scanner.SetData(data, size);
  while (const uint8_t* p = scanner.FindNextSync()) {
    if (!h.Parse(p, Size32(scanner.RemainingFromSync()))) continue;
    Check(h.aac_frame_length > h.HeaderLength() && h.samplingRate != 0 && h.frameDuration > 0);
  }
}

void WalkLoas(const uint8_t* data, uint32_t size, SPL_AAC::LOASAudioSyncStreamHdr& h) {
  SPL_AAC::LOASParser scanner;
  scanner.SetData(data, size);
  while (const uint8_t* p = scanner.FindNextSync()) {
    const uint32_t rest = scanner.RemainingFromSync();
    if (!h.Parse(p, Size32(rest))) {
      Check(!h.NeedsMoreData() || rest < h.FrameSize() || rest < 3);
      continue;
    }
    Check(h.FrameSize() <= rest);
    const SPL_AAC::AACLATMStreamMuxConfig& config = h.streamMuxConfig;
    Check(config.StreamCount() >= 1 && config.ConfigBits(0) <= 8 * config.kMaxConfigBytes);
    for (uint32_t i = 0; i < h.SubFrameCount(); ++i) {
      const SPL_AAC::AACPayloadLengthInfo& info = h.payloadLengthInfo[i];
      Check(h.payloadBitOffset[i] <= 8 * h.FrameSize());
      if (info.PayloadBytesKnown()) Check(h.payloadBitOffset[i] + 8ull * info.PayloadBytes() <= 8ull * h.FrameSize());
    }
  }
}

// The copy of an accepting detector is a piece of the input.
void CheckCopy(const SPL::BaseStreamDetector& d, const uint8_t* data, uint32_t size) {
  Check(d.GetDataSize() <= size);
  if (d.GetDataSize() == 0) return;
  bool found = false;
  for (uint32_t at = 0; at + d.GetDataSize() <= size && !found; ++at) {
    found = d.GetData()[0] == data[at] && std::equal(d.GetData(), d.GetData() + d.GetDataSize(), data + at);
  }
  Check(found);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t n = size > (1u << 20) ? (1u << 20) : static_cast<uint32_t>(size);
  WalkAdts(data, n);
  std::unique_ptr<SPL_AAC::LOASAudioSyncStreamHdr> loas(new (std::nothrow) SPL_AAC::LOASAudioSyncStreamHdr);
  if (loas) WalkLoas(data, n, *loas);
  SPL_AAC::AACAudioSpecificConfig asc;
  asc.Parse(data, Size32(n));
  for (uint32_t strict : {0u, 1u}) {
    SPL_AAC::AACStreamDescriptor adts;
    if (adts.Detect(data, n, strict)) CheckCopy(adts, data, n);
    SPL_AAC::LOASStreamDescriptor latm;
    if (latm.Detect(data, n, strict)) CheckCopy(latm, data, n);
  }
  return 0;
}
