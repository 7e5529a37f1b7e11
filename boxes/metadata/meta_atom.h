// The metadata box 'meta' in its plain container form (Sony PCM files): a 'meta' handler and
// the NonRealTimeMeta XML box.
#pragma once

#include <cstdint>

#include "boxes/core/container_atom.h"
#include "boxes/metadata/xml_atom.h"
#include "boxes/movie/handler_reference_atom.h"

namespace mp4box {

class CMetaAtom : public CMP4ContainerAtom {
 public:
  explicit CMetaAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("meta")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  CMP4HandlerReferenceAtom* GetHandler() const { return handler_; }
  CMP4XMLAtom* GetXml() const { return xml_; }

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CMP4HandlerReferenceAtom* handler_ = nullptr;
  CMP4XMLAtom* xml_ = nullptr;
};

}  // namespace mp4box
