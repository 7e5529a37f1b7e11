// The media box 'mdia': media header, handler and media information.
#pragma once

#include <cstdint>

#include "boxes/core/container_atom.h"
#include "boxes/movie/handler_reference_atom.h"
#include "boxes/movie/media_header_atom.h"
#include "boxes/movie/media_information_atom.h"

namespace mp4box {

class CMP4MediaAtom : public CMP4ContainerAtom {
 public:
  explicit CMP4MediaAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("mdia")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  CMP4MediaHeaderAtom* GetMediaHeader() const { return mediaHeader_; }
  CMP4HandlerReferenceAtom* GetHandler() const { return handler_; }
  CMP4MediaInformationAtom* GetMediaInformation() const { return mediaInformation_; }

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CMP4MediaHeaderAtom* mediaHeader_ = nullptr;
  CMP4HandlerReferenceAtom* handler_ = nullptr;
  CMP4MediaInformationAtom* mediaInformation_ = nullptr;
};

}  // namespace mp4box
