/*
 * Maintains the fragment index: one random-access table per track and a closing box that records
 * the size of the whole index. Adding a table keeps the closing box last, and sizing the index
 * refreshes the recorded size, so CalculateSize has to run again after a change and before
 * writing.
 */
#include "boxes/fragments/movie_fragment_random_access_atom.h"

#include <algorithm>
#include <cstddef>

#include "boxes/fragments/child_lookup.h"

namespace mp4box {

int32_t CMovieFragmentRandomAccessAtom::CreateChild(uint32_t type, const ChildSource* source) {
  if (type == FourCC("mfro")) return MakeChild(&offset_, source);
  if (type == FourCC("tfra")) {
    CTrackFragmentRandomAccessAtom* index = nullptr;
    return MakeChild(&index, source);
  }
  return kUnhandledChild;
}

int32_t CMovieFragmentRandomAccessAtom::CalculateSize() {
  int32_t status = CMP4ContainerAtom::CalculateSize();
  if (status < 0) return status;
  // The 'mfro' field holds 32 bits, even when the box was read with a 64-bit size.
  if (size_ > kMax32) return kInvalid;
  // Storing the size now cannot change it, because the 'mfro' payload takes 4 bytes whatever its
  // value.
  if (offset_ != nullptr) offset_->SetMfraSize(static_cast<uint32_t>(size_));
  return status;
}

int32_t CMovieFragmentRandomAccessAtom::AddTrackFragmentRandomAccess(uint32_t trackId,
                                                                      CTrackFragmentRandomAccessAtom** index) {
  CTrackFragmentRandomAccessAtom* box = nullptr;
  int32_t status = MakeChild(&box, nullptr);
  if (status < 0) return status;
  box->SetTrackID(trackId);
  // The 'mfro' stays last.
  for (size_t i = 0; i + 1 < children_.size(); ++i) {
    // For [tfra 1, mfro, tfra 2] the match is at i = 1 and the rotate gives [tfra 1, tfra 2,
    // mfro]. Only the owning pointers move, so offset_ and box stay valid. Without an 'mfro' the
    // new box just stays at the end.
    if (children_[i].get() == offset_) {
      std::rotate(children_.begin() + static_cast<std::ptrdiff_t>(i), children_.end() - 1, children_.end());
      break;
    }
  }
  if (index != nullptr) *index = box;
  return status;
}

int32_t CMovieFragmentRandomAccessAtom::AddRandomAccessOffset() { return MakeChild(&offset_, nullptr); }

CTrackFragmentRandomAccessAtom* CMovieFragmentRandomAccessAtom::FindTrackFragmentRandomAccess(uint32_t trackId) const {
  return FindTrackChild<CTrackFragmentRandomAccessAtom>(*this, FourCC("tfra"), trackId);
}

}  // namespace mp4box
