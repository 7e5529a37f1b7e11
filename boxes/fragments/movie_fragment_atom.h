// A movie fragment 'moof': its header 'mfhd' and one track fragment 'traf' per track, each with
// its header 'tfhd', its runs 'trun' and further per-fragment boxes ('sdtp', and whatever the
// writer appends after the runs). Once filled, the fragment moves shared run values into the
// 'tfhd' defaults, is sized, and its runs learn where their data starts.
#pragma once

#include <cstdint>

#include "boxes/core/container_atom.h"
#include "boxes/fragments/track_fragment_header_atom.h"
#include "boxes/fragments/track_fragment_run_atom.h"
#include "boxes/sample_tables/sample_table_atoms.h"

namespace mp4box {

class CTrackFragmentAtom : public CMP4ContainerAtom {
 public:
  explicit CTrackFragmentAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("traf")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;

  // A 'trun' appended with kTrunNewRunFlags.
  int32_t AddTrackFragmentRun(CTrackFragmentRunAtom** run);
  // The fragment's 'sdtp', appended (one per 'traf'; a second call replaces the first).
  int32_t AddSampleDependency(CMP4PicTypeAtom** dependency);
  // Factors every run (FactorDefaults) and gives the 'tfhd' the defaults the runs rely on; a
  // run whose shared value the 'tfhd' cannot hold writes it per sample again. kNoMemory
  // without a 'tfhd'.
  int32_t FillHeaderDefaults();

  CTrackFragmentHeaderAtom* GetTrackFragmentHeader() const { return header_; }
  CMP4PicTypeAtom* GetSampleDependency() const { return dependency_; }
  // The n-th (0-based) run in list order, or null.
  CTrackFragmentRunAtom* GetTrackRun(size_t n) const;

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CTrackFragmentHeaderAtom* header_ = nullptr;
  CMP4PicTypeAtom* dependency_ = nullptr;
};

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
