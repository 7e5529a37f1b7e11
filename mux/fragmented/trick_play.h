// The trick-play boxes of DECE CFF video fragments: a 'trik' after the run with one entry per
// sample (a sync sample is a picture of type 1, any other of type 2, all of dependency level
// 0), and a run that carries every sample's composition offset, 0 included, since these runs
// keep every per-sample field as filled.
#pragma once

#include <cstdint>

#include "mux/fragmented/fragment_extension.h"

namespace mp4mux {

class CTrickPlayWriter final : public IFragmentExtension {
 public:
  // Fragments of other tracks get nothing.
  int32_t AddTrackFragmentChildren(mp4box::CTrackFragmentAtom& traf, CMP4Buffer& buffer) override;
  int32_t AddSampleInfo(mp4box::CTrackFragmentAtom& traf, uint32_t index, const FragmentSample& sample) override;
};

}  // namespace mp4mux
