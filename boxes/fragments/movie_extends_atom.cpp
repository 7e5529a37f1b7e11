/*
 * Builds and searches the children of a movie-extends box, whether they are parsed from a source
 * or added by a writer. The header has one slot, while track defaults may repeat and are found by
 * track id.
 */
#include "boxes/fragments/movie_extends_atom.h"

#include <algorithm>

#include "boxes/fragments/child_lookup.h"

namespace mp4box {

int32_t CMovieExtendsAtom::CreateChild(uint32_t type, const ChildSource* source) {
  if (type == FourCC("mehd")) return MakeChild(&header_, source);
  if (type == FourCC("trex")) {
    // A local slot lets the boxes accumulate; a shared member would make each new one replace the
    // last.
    CTrackExtendsAtom* trackExtends = nullptr;
    return MakeChild(&trackExtends, source);
  }
  return kUnhandledChild;
}

int32_t CMovieExtendsAtom::AddMovieExtendsHeader(CMovieExtendsHeaderAtom** header) {
  // The new box lands at the end of children_, so the rotate turns [trex 1, trex 2, mehd] into
  // [mehd, trex 1, trex 2].
  int32_t status = CreateChild(FourCC("mehd"), nullptr);
  if (status < 0) return status;
  // ISO/IEC 14496-12 lists the header before the track defaults.
  std::rotate(children_.begin(), children_.end() - 1, children_.end());
  if (header != nullptr) *header = header_;
  return status;
}

int32_t CMovieExtendsAtom::AddTrackExtends(uint32_t trackId, CTrackExtendsAtom** trackExtends) {
  CTrackExtendsAtom* box = nullptr;
  int32_t status = MakeChild(&box, nullptr);
  if (status < 0) return status;
  box->SetTrackID(trackId);
  if (trackExtends != nullptr) *trackExtends = box;
  return status;
}

CTrackExtendsAtom* CMovieExtendsAtom::FindTrackExtends(uint32_t trackId) const {
  return FindTrackChild<CTrackExtendsAtom>(*this, FourCC("trex"), trackId);
}

}  // namespace mp4box
