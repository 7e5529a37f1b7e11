/*
 * Walks one DTS-HD frame part by part: each header that parses tells by its own size where the
 * next part starts. Parse stores the core and the substreams as it meets them, and the getters
 * work only from stored headers that are valid. They therefore also answer for a frame that Parse
 * refused, from the parts it had reached by then.
 */
#include "spl/dts/dtshd_frame.h"

namespace SPL_DTS {

void DTSHDFrame::Reset() {
  BaseHeaderSimple::Reset();
  core.Reset();
  for (DTSHDSubStreamHeader& substream : substreams) substream.Reset();
  incomplete = 0;
  stopped = 0;
}

bool DTSHDFrame::Parse(const uint8_t* data, int32_t size) {
  Reset();
  if (data == nullptr || size <= 0) return SetInvalid();
  const uint8_t* p = data;
  int64_t rest = size;
  bool coreSeen = false;
  bool substreamSeen = false;
  uint8_t firstIndex = 0;
  for (;;) {
    DTSHdr candidate;
    if (candidate.Parse(p, static_cast<int32_t>(rest))) {
      if (coreSeen) return SetValid();  // the next frame's core
      if (substreamSeen) return SetInvalid();
      core = candidate;
      coreSeen = true;
      const uint32_t bytes = core.GetFrameBytes();
      // The core header is stored before this test, so GetFrameSize still counts the full core
      // when its bytes are cut off.
      if (rest < bytes) {
        incomplete = 1;
        return SetInvalid();
      }
      p += bytes;
      rest -= bytes;
      if (rest == 0) return SetValid();
      continue;
    }
    DTSHDSubStreamHeader substream;
    if (!substream.Parse(p, static_cast<int32_t>(rest))) {
      // When the very first bytes match neither kind, both flags stay 0, which tells that case
      // apart from a frame followed by foreign bytes.
      if (coreSeen || substreamSeen) stopped = 1;
      return SetInvalid();
    }
    const uint8_t index = substream.substreamIndex;
    if (substreamSeen) {
      if (index < firstIndex) return SetInvalid();
      if (index == firstIndex) return SetValid();  // the next frame's first substream
    } else {
      firstIndex = index;
      substreamSeen = true;
    }
    substreams[index] = substream;
    if (rest < substream.substreamSize) {
      incomplete = 1;
      return SetInvalid();
    }
    p += substream.substreamSize;
    rest -= substream.substreamSize;
    if (rest == 0) return SetValid();
  }
}

const DTSHDSubStreamHeader& DTSHDFrame::GetFirstValidSubStream() const {
  for (const DTSHDSubStreamHeader& substream : substreams) {
    if (substream.IsValid()) return substream;
  }
  return substreams[0];
}

uint32_t DTSHDFrame::GetSampleRate() const {
  uint32_t rate = core.IsValid() ? core.sampleRate : 0;
  for (const DTSHDSubStreamHeader& substream : substreams) {
    if (substream.IsValid() && substream.referenceClock > rate) rate = substream.referenceClock;
  }
  return rate != 0 ? rate : 48000;
}

uint32_t DTSHDFrame::GetFrameSize() const {
  uint64_t size = core.IsValid() ? core.GetFrameBytes() : 0;
  for (const DTSHDSubStreamHeader& substream : substreams) {
    if (substream.IsValid()) size += substream.substreamSize;
  }
  return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

uint64_t DTSHDFrame::GetFrameDuration() const {
  if (core.IsValid()) return core.GetFrameDuration();
  const DTSHDSubStreamHeader& substream = GetFirstValidSubStream();
  if (!substream.IsValid() || substream.referenceClock == 0) return 0;
  // The code is one less than the number of 512-clock blocks: code 1 at 48000 Hz gives 1024
  // clocks, about 213,333 units or 21.3 ms. Adding 1.0 moves the product to floating point.
  return RoundedRatio((substream.frameDurationCode + 1.0) * 512.0 * 10000000.0, substream.referenceClock);
}

}  // namespace SPL_DTS
