/*
 * Assembles a movie fragment and works out where the data of its runs lies. Track fragments are
 * added and filled first, FinalizeTrackFragments then settles their defaults, and SetDataOffsets
 * runs last because it starts from the computed size_. Both passes walk the track fragments in
 * list order, stop at the first failure and leave earlier changes in place.
 */
#include "boxes/fragments/movie_fragment_atom.h"

#include "boxes/fragments/child_lookup.h"
#include "boxes/fragments/fragment_flags.h"
#include "boxes/fragments/track_fragment_header_atom.h"
#include "boxes/fragments/track_fragment_run_atom.h"

namespace mp4box {

namespace {

// The largest offset the signed 32-bit argument of SetDataOffset can carry.
constexpr uint64_t kMaxDataOffset = 0x7FFFFFFF;

}  // namespace

size_t CMovieFragmentAtom::GetDefaultChildTypes(uint32_t* types) const {
  types[0] = FourCC("mfhd");
  return 1;
}

int32_t CMovieFragmentAtom::CreateChild(uint32_t type, const ChildSource* source) {
  switch (type) {
    case FourCC("mfhd"): return MakeChild(&header_, source);
    case FourCC("traf"): {
      CTrackFragmentAtom* trackFragment = nullptr;
      return MakeChild(&trackFragment, source);
    }
    default: return kUnhandledChild;
  }
}

int32_t CMovieFragmentAtom::SetSequenceNumber(uint32_t number) {
  if (header_ == nullptr) return kNoMemory;
  header_->SetSequenceNumber(number);
  return kOk;
}

int32_t CMovieFragmentAtom::AddTrackFragment(uint32_t trackId, CTrackFragmentAtom** trackFragment) {
  CTrackFragmentAtom* box = nullptr;
  int32_t status = MakeChild(&box, nullptr);
  if (status < 0) return status;
  // The 'tfhd' is a default child of a new 'traf', so it is already there to take the track id.
  box->GetTrackFragmentHeader()->SetTrackID(trackId);
  if (trackFragment != nullptr) *trackFragment = box;
  return status;
}

CTrackFragmentAtom* CMovieFragmentAtom::GetTrackFragment(size_t n) const {
  // The cast relies on CreateChild making each 'traf' child as a CTrackFragmentAtom.
  return static_cast<CTrackFragmentAtom*>(FindNthChild(*this, FourCC("traf"), n));
}

int32_t CMovieFragmentAtom::FinalizeTrackFragments() {
  for (size_t i = 0; CTrackFragmentAtom* trackFragment = GetTrackFragment(i); ++i) {
    int32_t status = trackFragment->FillHeaderDefaults();
    if (status < 0) return status;
  }
  return kOk;
}

// With size_ 200 and an 8-byte header, runs of 1000 and 500 bytes in the first 'traf' get offsets
// 208 and 1208. The first run of a second 'traf' then gets 1708 with kTfhdDefaultBaseIsMoof, or 0
// without it.
int32_t CMovieFragmentAtom::SetDataOffsets(uint64_t mediaDataHeaderSize) {
  // Where the next run's data starts, counted from the first byte of this box.
  uint64_t position = size_ + mediaDataHeaderSize;
  for (size_t t = 0; CTrackFragmentAtom* trackFragment = GetTrackFragment(t); ++t) {
    const CTrackFragmentHeaderAtom* header = trackFragment->GetTrackFragmentHeader();
    if (header == nullptr) return kNoMemory;
    // An explicit base in the 'tfhd' would replace the bases assumed here and make the offsets
    // below wrong.
    if (header->GetFlags() & kTfhdBaseDataOffset) return kInvalid;
    // A later 'traf' counts from the end of the data before it unless it counts from here.
    const uint64_t base = t == 0 || (header->GetFlags() & kTfhdDefaultBaseIsMoof) ? 0 : position;
    for (size_t r = 0; CTrackFragmentRunAtom* run = trackFragment->GetTrackRun(r); ++r) {
      if (!(run->GetFlags() & kTrunDataOffset) || position - base > kMaxDataOffset) return kInvalid;
      run->SetDataOffset(static_cast<int32_t>(position - base));
      // Tested by subtraction, since the sum itself could wrap around before it was compared.
      if (run->GetTotalSize() > UINT64_MAX - position) return kInvalid;
      position += run->GetTotalSize();
    }
  }
  return kOk;
}

}  // namespace mp4box
