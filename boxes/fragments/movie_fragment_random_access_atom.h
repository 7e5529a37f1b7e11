// The fragment index at the end of fragmented output: 'mfra' with one 'tfra' per track (the
// random-access points of its fragments) and the closing 'mfro' (the size of the 'mfra', so a
// reader finds the index from the end of the file).
#pragma once

#include <cstdint>

#include "boxes/core/container_atom.h"
#include "boxes/fragments/movie_fragment_random_access_offset_atom.h"
#include "boxes/fragments/track_fragment_random_access_atom.h"

namespace mp4box {

// Sizing the 'mfra' also stores its size in its 'mfro'.
class CMovieFragmentRandomAccessAtom : public CMP4ContainerAtom {
 public:
  explicit CMovieFragmentRandomAccessAtom(const MP4TreeContext* context)
      : CMP4ContainerAtom(context, FourCC("mfra")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  int32_t CalculateSize() override;

  // A 'tfra' for `trackId` with all length sizes 0, placed before the 'mfro'.
  int32_t AddTrackFragmentRandomAccess(uint32_t trackId, CTrackFragmentRandomAccessAtom** index);
  // The closing 'mfro', appended; one already there is replaced.
  int32_t AddRandomAccessOffset();
  // The 'tfra' of `trackId`, or null.
  CTrackFragmentRandomAccessAtom* FindTrackFragmentRandomAccess(uint32_t trackId) const;
  CMovieFragmentRandomAccessOffsetAtom* GetRandomAccessOffset() const { return offset_; }

 private:
  CMovieFragmentRandomAccessOffsetAtom* offset_ = nullptr;
};

}  // namespace mp4box
