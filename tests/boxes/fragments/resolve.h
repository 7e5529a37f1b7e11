// The values a reader resolves for every sample of a track fragment, shared by the fragment
// box tests and the fragment fuzz target (so no test framework here).
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/fragments/fragment_flags.h"
#include "boxes/fragments/track_fragment_atom.h"
#include "boxes/fragments/track_fragment_header_atom.h"
#include "boxes/fragments/track_fragment_run_atom.h"

namespace mp4box {

inline bool operator==(const TrackRunEntry& a, const TrackRunEntry& b) {
  return a.duration == b.duration && a.size == b.size && a.flags == b.flags &&
         a.compositionOffset == b.compositionOffset;
}

}  // namespace mp4box

namespace boxtest {

// One sample as a reader sees it: the run's value, else the 'tfhd' default, else the 'trex'
// default 0 (first_sample_flags for the first sample's flags).
inline std::vector<mp4box::TrackRunEntry> ResolveSamples(const mp4box::CTrackFragmentAtom& traf) {
  using namespace mp4box;
  std::vector<TrackRunEntry> samples;
  const CTrackFragmentHeaderAtom* tfhd = traf.GetTrackFragmentHeader();
  const uint32_t tf = tfhd->GetFlags();
  for (size_t r = 0; const CTrackFragmentRunAtom* run = traf.GetTrackRun(r); ++r) {
    const uint32_t rf = run->GetFlags();
    for (uint32_t i = 0; i < run->GetSampleCount(); ++i) {
      const TrackRunEntry* e = run->GetEntries().empty() ? nullptr : &run->GetEntries()[i];
      TrackRunEntry s{};
      s.duration = (rf & kTrunSampleDuration) ? e->duration
                   : (tf & kTfhdDefaultDuration) ? tfhd->GetDefaultSampleDuration() : 0;
      s.size = (rf & kTrunSampleSize) ? e->size : (tf & kTfhdDefaultSize) ? tfhd->GetDefaultSampleSize() : 0;
      s.flags = (rf & kTrunSampleFlags)                 ? e->flags
                : (i == 0 && (rf & kTrunFirstSampleFlags)) ? run->GetFirstSampleFlags()
                : (tf & kTfhdDefaultFlags)                 ? tfhd->GetDefaultSampleFlags()
                                                           : 0;
      s.compositionOffset = (rf & kTrunCompositionOffset) ? e->compositionOffset : 0;
      samples.push_back(s);
    }
  }
  return samples;
}

}  // namespace boxtest
