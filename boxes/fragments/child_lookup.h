// Looking up children of the fragment containers, which hold several boxes of one type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "boxes/core/container_atom.h"

namespace mp4box {

// The n-th (0-based) child of `type` in list order, or null.
inline CMP4BaseAtom* FindNthChild(const CMP4BaseContainerAtom& container, uint32_t type, size_t n) {
  for (size_t i = 0; i < container.GetChildCount(); ++i) {
    CMP4BaseAtom* child = container.GetChild(i);
    if (child->GetType() == type && n-- == 0) return child;
  }
  return nullptr;
}

// The first child of `type` whose GetTrackID() is `trackId`, or null; children of that type
// are T boxes.
template <class T>
T* FindTrackChild(const CMP4BaseContainerAtom& container, uint32_t type, uint32_t trackId) {
  for (size_t i = 0; CMP4BaseAtom* child = FindNthChild(container, type, i); ++i) {
    T* box = static_cast<T*>(child);
    if (box->GetTrackID() == trackId) return box;
  }
  return nullptr;
}

}  // namespace mp4box
