// The data information box 'dinf', holding the data reference.
#pragma once

#include <cstdint>

#include "boxes/core/container_atom.h"
#include "boxes/movie/data_reference_atom.h"

namespace mp4box {

class CMP4DataInformationAtom : public CMP4ContainerAtom {
 public:
  explicit CMP4DataInformationAtom(const MP4TreeContext* context)
      : CMP4ContainerAtom(context, FourCC("dinf")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  CMP4DataReferenceAtom* GetDataReference() const { return dataReference_; }

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CMP4DataReferenceAtom* dataReference_ = nullptr;
};

}  // namespace mp4box
