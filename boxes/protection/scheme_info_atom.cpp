#include "boxes/protection/scheme_info_atom.h"

namespace mp4box {

size_t CSchemeInfoAtom::GetDefaultChildTypes(uint32_t* types) const {
  types[0] = FourCC("tenc");
  return 1;
}

int32_t CSchemeInfoAtom::CreateChild(uint32_t type, const ChildSource* source) {
  if (type == FourCC("tenc")) return MakeChild(&trackEncryption_, source);
  return kUnhandledChild;
}

}  // namespace mp4box
