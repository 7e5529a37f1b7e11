// The QuickTime timecode media information box 'tmcd' of a 'gmhd': it holds one 'tcmi'.
#pragma once

#include "boxes/core/container_atom.h"
#include "boxes/movie/timecode_media_information_atom.h"

namespace mp4box {

class CTimecodeSampleDescription : public CMP4ContainerAtom {
 public:
  explicit CTimecodeSampleDescription(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("tmcd")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  // Null until Init or a read made it.
  CTimecodeMediaInformationAtom* GetInformation() const { return information_; }

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CTimecodeMediaInformationAtom* information_ = nullptr;
};

}  // namespace mp4box
