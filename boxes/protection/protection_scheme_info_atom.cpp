/*
 * Makes the three children of a 'sinf' and keeps a pointer to each.
 */
#include "boxes/protection/protection_scheme_info_atom.h"

namespace mp4box {

size_t CProtectionSchemeInfoAtom::GetDefaultChildTypes(uint32_t* types) const {
  types[0] = FourCC("frma");
  types[1] = FourCC("schm");
  types[2] = FourCC("schi");
  return 3;
}

int32_t CProtectionSchemeInfoAtom::CreateChild(uint32_t type, const ChildSource* source) {
  switch (type) {
    case FourCC("frma"): return MakeChild(&originalFormat_, source);
    case FourCC("schm"): return MakeChild(&schemeType_, source);
    case FourCC("schi"): return MakeChild(&schemeInfo_, source);
    // The other containers return kUnhandledChild here; this separate code is what lets an unknown
    // child be refused.
    default: return kUnexpectedProtectionChild;
  }
}

}  // namespace mp4box
