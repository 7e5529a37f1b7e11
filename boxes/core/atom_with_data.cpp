/*
 * Treats everything after the header as opaque: reading records its length and skips it, sizing
 * adds that length back.
 */
#include "boxes/core/atom_with_data.h"

namespace mp4box {

int32_t CMP4AtomWithData::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  dataSize_ = reader.Left();
  return reader.Finish();
}

int32_t CMP4AtomWithData::CalculateSize() {
  int32_t status = CMP4BaseAtom::CalculateSize();
  return status < 0 ? status : AddToSize(dataSize_);
}

}  // namespace mp4box
