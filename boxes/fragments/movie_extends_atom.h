// The movie-extends box 'mvex' of fragmented output with its header 'mehd' (the duration of the
// whole fragmented movie) and one 'trex' per track (the defaults of the track's fragments).
#pragma once

#include <cstdint>

#include "boxes/core/container_atom.h"
#include "boxes/fragments/movie_extends_header_atom.h"
#include "boxes/fragments/track_extends_atom.h"

namespace mp4box {

class CMovieExtendsAtom : public CMP4ContainerAtom {
 public:
  explicit CMovieExtendsAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("mvex")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;

  // The header, placed first; a header already there is replaced.
  int32_t AddMovieExtendsHeader(CMovieExtendsHeaderAtom** header);
  // A 'trex' for `trackId`, appended.
  int32_t AddTrackExtends(uint32_t trackId, CTrackExtendsAtom** trackExtends);
  CMovieExtendsHeaderAtom* GetMovieExtendsHeader() const { return header_; }
  // The 'trex' of `trackId`, or null.
  CTrackExtendsAtom* FindTrackExtends(uint32_t trackId) const;

 private:
  CMovieExtendsHeaderAtom* header_ = nullptr;
};

}  // namespace mp4box
