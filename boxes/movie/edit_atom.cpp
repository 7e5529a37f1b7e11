#include "boxes/movie/edit_atom.h"

namespace mp4box {

size_t CMP4EditAtom::GetDefaultChildTypes(uint32_t* types) const {
  types[0] = FourCC("elst");
  return 1;
}

int32_t CMP4EditAtom::CreateChild(uint32_t type, const ChildSource* source) {
  if (type == FourCC("elst")) return MakeChild(&editList_, source);
  return kUnhandledChild;
}

}  // namespace mp4box
