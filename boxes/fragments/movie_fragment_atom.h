// A movie fragment 'moof': its header 'mfhd' and one track fragment 'traf' per track. Once
// filled, the fragment moves shared run values into the 'tfhd' defaults, is sized, and its runs
// learn where their data starts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "boxes/core/container_atom.h"
#include "boxes/fragments/movie_fragment_header_atom.h"
#include "boxes/fragments/track_fragment_atom.h"

namespace mp4box {

class CMovieFragmentAtom : public CMP4ContainerAtom {
 public:
  explicit CMovieFragmentAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("moof")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;

  // Sequence number of the fragment (its 'mfhd', created by Init); kNoMemory without one.
  int32_t SetSequenceNumber(uint32_t number);
  // A 'traf' for `trackId` (with its 'tfhd'), appended.
  int32_t AddTrackFragment(uint32_t trackId, CTrackFragmentAtom** trackFragment);
  // FillHeaderDefaults on every 'traf'; the first failure.
  int32_t FinalizeTrackFragments();
  // After CalculateSize: every run's data offset, counted from the first byte of this 'moof'
  // (the base of the first 'traf', or of every 'traf' with kTfhdDefaultBaseIsMoof), for data
  // that follows the 'moof' in one 'mdat' with a header of `mediaDataHeaderSize` bytes, the
  // runs' data in their order. kInvalid for a run without the data-offset field or an offset
  // beyond 31 bits.
  int32_t SetDataOffsets(uint64_t mediaDataHeaderSize);

  CMovieFragmentHeaderAtom* GetMovieFragmentHeader() const { return header_; }
  // The n-th (0-based) 'traf' in list order, or null.
  CTrackFragmentAtom* GetTrackFragment(size_t n) const;

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CMovieFragmentHeaderAtom* header_ = nullptr;
};

}  // namespace mp4box
