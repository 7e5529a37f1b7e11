// What the fragmented writer hands the per-fragment boxes of a mode: each sample of the
// fragment being built, and the calls by which an extension fills its boxes of the 'traf'.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/fragments/movie_fragment_atom.h"
#include "boxes/fragments/track_fragment_atom.h"
#include "mux/buffers/stream_buffer.h"
#include "parsers/framework/sample_block_pool.h"

namespace mp4mux {

// One sample of the fragment being built, in the track's media timescale.
struct FragmentSample {
  SampleBlock data;
  uint32_t size = 0;
  bool sync = false;
  uint32_t picture_type = 0;
  int64_t duration = 0;     // 100 ns
  int64_t composition = 0;  // presentation minus decode time, 100 ns
  std::vector<uint32_t> sub_sample_sizes;  // subtitles: the sizes the host gave, if any
};

// Per-fragment boxes of modes that carry more than the run: trick play, sub-sample sizes and
// sample encryption. Called while a fragment is built, each extension in the order the
// writer was given them.
class IFragmentExtension {
 public:
  // Right after the run: boxes that follow it in the track fragment, and the run's flags.
  virtual int32_t AddTrackFragmentChildren(mp4box::CTrackFragmentAtom&, CMP4Buffer&) { return 0; }
  // Per sample, in run order (index from 0): the sample's entries.
  virtual int32_t AddSampleInfo(mp4box::CTrackFragmentAtom& traf, uint32_t index, const FragmentSample& sample) = 0;
  // Once the track fragments are complete, before the 'moof' is sized for writing: the last
  // sizes and the offsets that point into it (the extension sizes the 'moof' it measures).
  virtual int32_t FixOffsets(mp4box::CMovieFragmentAtom&) { return 0; }

 protected:
  ~IFragmentExtension() = default;
};

}  // namespace mp4mux
