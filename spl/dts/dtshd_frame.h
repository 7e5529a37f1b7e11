// One DTS-HD frame: an optional core frame followed by up to four extension substreams, up
// to the next frame's core or first substream.
#pragma once

#include <cstdint>

#include "spl/dts/dts_header.h"
#include "spl/dts/substream_header.h"
#include "spl/header_base.h"

namespace SPL_DTS {

class DTSHDFrame : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kSubstreamSlots = 4;

  // Valid only when the bytes end exactly at the frame's end or go on with the next frame.
  virtual bool Parse(const uint8_t* data, int32_t size);
  void Reset() override;

  // The first valid substream header, else the first slot.
  const DTSHDSubStreamHeader& GetFirstValidSubStream() const;
  // The largest of the core's rate and the substreams' reference clocks; 48000 without one.
  uint32_t GetSampleRate() const;
  // Bytes of the core and the valid substreams.
  uint32_t GetFrameSize() const;
  // 100-ns units: the core's duration, else that of the first valid substream; 0 without.
  uint64_t GetFrameDuration() const;

  DTSHdr core;
  DTSHDSubStreamHeader substreams[kSubstreamSlots];  // slot = substream index
  uint8_t incomplete = 0;  // a part of the frame runs past the given bytes
  uint8_t stopped = 0;     // after at least one part, bytes that are neither core nor substream
};

}  // namespace SPL_DTS
