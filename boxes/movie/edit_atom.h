// The edit box 'edts', holding the edit list.
#pragma once

#include <cstdint>

#include "boxes/core/container_atom.h"
#include "boxes/movie/edit_list_atom.h"

namespace mp4box {

class CMP4EditAtom : public CMP4ContainerAtom {
 public:
  explicit CMP4EditAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("edts")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  CMP4EditListAtom* GetEditList() const { return editList_; }

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CMP4EditListAtom* editList_ = nullptr;
};

}  // namespace mp4box
