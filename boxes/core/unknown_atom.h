// The catch-all box for child types that no container handles.
#pragma once

#include "boxes/core/atom_with_data.h"

namespace mp4box {

// A box of a type no container handles; only read (skipped), never written.
class CMP4UnknownAtom : public CMP4AtomWithData {
 public:
  explicit CMP4UnknownAtom(const MP4TreeContext* context) : CMP4AtomWithData(context, 0) {}
};

}  // namespace mp4box
