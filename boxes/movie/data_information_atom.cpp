#include "boxes/movie/data_information_atom.h"

namespace mp4box {

size_t CMP4DataInformationAtom::GetDefaultChildTypes(uint32_t* types) const {
  types[0] = FourCC("dref");
  return 1;
}

int32_t CMP4DataInformationAtom::CreateChild(uint32_t type, const ChildSource* source) {
  if (type == FourCC("dref")) return MakeChild(&dataReference_, source);
  return kUnhandledChild;
}

}  // namespace mp4box
