#include "boxes/movie/graphic_media_header.h"

namespace mp4box {

size_t CGraphicMediaHeader::GetDefaultChildTypes(uint32_t* types) const {
  types[0] = FourCC("gmin");
  types[1] = FourCC("tmcd");
  return 2;
}

int32_t CGraphicMediaHeader::CreateChild(uint32_t type, const ChildSource* source) {
  switch (type) {
    case FourCC("gmin"): return MakeChild(&infoHeader_, source);
    case FourCC("tmcd"): return MakeChild(&timecode_, source);
    default: return kUnhandledChild;
  }
}

}  // namespace mp4box
