// The track reference box 'tref', holding one reference type box per kind of reference.
#pragma once

#include <cstdint>

#include "boxes/core/container_atom.h"

namespace mp4box {

class CMP4TrackReferenceAtom : public CMP4ContainerAtom {
 public:
  explicit CMP4TrackReferenceAtom(const MP4TreeContext* context)
      : CMP4ContainerAtom(context, FourCC("tref")) {}
  // 'mpod' and 'sync' references.
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
};

}  // namespace mp4box
