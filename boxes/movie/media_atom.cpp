#include "boxes/movie/media_atom.h"

namespace mp4box {

size_t CMP4MediaAtom::GetDefaultChildTypes(uint32_t* types) const {
  types[0] = FourCC("mdhd");
  types[1] = FourCC("hdlr");
  types[2] = FourCC("minf");
  return 3;
}

int32_t CMP4MediaAtom::CreateChild(uint32_t type, const ChildSource* source) {
  switch (type) {
    case FourCC("mdhd"): return MakeChild(&mediaHeader_, source);
    case FourCC("hdlr"): return MakeChild(&handler_, source);
    case FourCC("minf"): return MakeChild(&mediaInformation_, source);
    default: return kUnhandledChild;
  }
}

}  // namespace mp4box
