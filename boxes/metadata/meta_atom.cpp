/*
 * Gives a metadata container its handler and XML children, each reached through its own typed
 * pointer.
 */
#include "boxes/metadata/meta_atom.h"

namespace mp4box {

size_t CMetaAtom::GetDefaultChildTypes(uint32_t* types) const {
  types[0] = FourCC("hdlr");
  types[1] = FourCC("xml ");
  return 2;
}

int32_t CMetaAtom::CreateChild(uint32_t type, const ChildSource* source) {
  switch (type) {
    case FourCC("hdlr"): {
      int32_t status = MakeChild(&handler_, source);
      // Without a source there is no stored handler type to keep, so 'meta' is set here.
      if (status >= 0 && !source) status = handler_->SetHandlerForType(FourCC("meta"), 0);
      return status;
    }
    case FourCC("xml "): return MakeChild(&xml_, source);
    default: return kOk;
  }
}

}  // namespace mp4box
