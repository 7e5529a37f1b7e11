/*
 * Accepts two reference types and creates the same child class for either.
 */
#include "boxes/movie/track_reference_atom.h"

#include "boxes/movie/track_reference_type_atom.h"

namespace mp4box {

int32_t CMP4TrackReferenceAtom::CreateChild(uint32_t type, const ChildSource* source) {
  if (type != FourCC("mpod") && type != FourCC("sync")) return kUnhandledChild;
  CMP4TrackReferenceTypeAtom* reference = nullptr;
  int32_t status = MakeChild(&reference, source);
  // The child's constructor gives it 'mpod', so a 'sync' child needs its type set here.
  if (status >= 0) reference->SetType(type);
  return status;
}

}  // namespace mp4box
