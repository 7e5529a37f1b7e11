/*
 * Makes 'tcmi' both the box's one default child and the only child type it creates, keeping a
 * pointer to it.
 */
#include "boxes/movie/timecode_sample_description.h"

namespace mp4box {

size_t CTimecodeSampleDescription::GetDefaultChildTypes(uint32_t* types) const {
  types[0] = FourCC("tcmi");
  return 1;
}

int32_t CTimecodeSampleDescription::CreateChild(uint32_t type, const ChildSource* source) {
  if (type != FourCC("tcmi")) return kUnhandledChild;
  return MakeChild(&information_, source);
}

}  // namespace mp4box
