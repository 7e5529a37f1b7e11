// The QuickTime base media information header 'gmhd' of a timecode track: a container of the
// base media information 'gmin' and the timecode media information 'tmcd'.
#pragma once

#include "boxes/core/container_atom.h"
#include "boxes/movie/graphic_media_info_header.h"
#include "boxes/movie/timecode_sample_description.h"

namespace mp4box {

class CGraphicMediaHeader : public CMP4ContainerAtom {
 public:
  explicit CGraphicMediaHeader(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("gmhd")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  CGraphicMediaInfoHeader* GetInfoHeader() const { return infoHeader_; }
  CTimecodeSampleDescription* GetTimecode() const { return timecode_; }

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CGraphicMediaInfoHeader* infoHeader_ = nullptr;
  CTimecodeSampleDescription* timecode_ = nullptr;
};

}  // namespace mp4box
