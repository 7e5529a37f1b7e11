// The sub-sample boxes of DECE CFF subtitle fragments: a 'subs' with the sizes each sample's
// host record gave (samples pushed without sizes are not listed, and a fragment without any
// gets no 'subs').
#pragma once

#include <cstdint>

#include "mux/common/host_callbacks.h"
#include "mux/fragmented/fragment_extension.h"

namespace mp4mux {

class CSubSampleWriter final : public IFragmentExtension {
 public:
  explicit CSubSampleWriter(mp4mux_printf_fn err_printf) : err_printf_(err_printf) {}

  // -28, with a message, for a sample of more than 65535 sub-samples.
  int32_t AddSampleInfo(mp4box::CTrackFragmentAtom& traf, uint32_t index, const FragmentSample& sample) override;

 private:
  mp4mux_printf_fn err_printf_;
};

}  // namespace mp4mux
