// Drives the DTS readers over arbitrary bytes: the core header at every core sync, the
// substream header and the DTS-HD frame at every sync of the DTS-HD scanner, and both
// detectors in both modes. Checks that what they report stays inside the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "spl/dts/dts_detectors.h"
#include "spl/dts/dts_header.h"
#include "spl/dts/dts_scanners.h"
#include "spl/dts/dtshd_frame.h"
#include "spl/dts/substream_header.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void WalkCores(const uint8_t* data, uint32_t size) {
  SPL_DTS::DTSParser scanner;
  SPL_DTS::DTSHdr h;
  scanner.SetData(data, size);
  while (const uint8_t* p = scanner.FindNextSync()) {
    if (!h.Parse(p, SPL_DTS::ReadableSize(scanner.RemainingFromSync()))) continue;
    Check(h.sampleRate != 0 && h.GetFrameBytes() >= 96 && h.GetFrameDuration() > 0);
  }
}

void WalkFrames(const uint8_t* data, uint32_t size) {
  SPL_DTS::DTSHDParser scanner;
  SPL_DTS::DTSHDSubStreamHeader substream;
  SPL_DTS::DTSHDFrame frame;
  scanner.SetData(data, size);
  while (const uint8_t* p = scanner.FindNextSync()) {
    const uint32_t rest = scanner.RemainingFromSync();
    if (substream.Parse(p, SPL_DTS::ReadableSize(rest))) {
      Check(substream.headerSize <= rest && substream.headerSize <= substream.substreamSize);
      Check(substream.assets >= 1 && substream.assets <= 8);
    }
    if (frame.Parse(p, SPL_DTS::ReadableSize(rest))) Check(frame.GetFrameSize() <= rest && frame.GetSampleRate() != 0);
  }
}

// The copy of an accepting detector is a piece of the input, at its frame position.
void CheckCopy(const SPL::BaseStreamDetector& d, const uint8_t* position, const uint8_t* data, uint32_t size) {
  Check(position >= data && position + d.GetDataSize() <= data + size);
  Check(d.GetDataSize() == 0 || std::memcmp(d.GetData(), position, d.GetDataSize()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t n = size > (1u << 20) ? (1u << 20) : static_cast<uint32_t>(size);
  WalkCores(data, n);
  WalkFrames(data, n);
  for (bool strict : {false, true}) {
    SPL_DTS::DTSStreamDescriptor core;
    if (core.Detect(data, SPL_DTS::ReadableSize(n), strict)) CheckCopy(core, core.framePosition, data, n);
    SPL_DTS::DTSHDStreamDescriptor hd;
    if (hd.Detect(data, SPL_DTS::ReadableSize(n), strict)) CheckCopy(hd, hd.framePosition, data, n);
  }
  return 0;
}
