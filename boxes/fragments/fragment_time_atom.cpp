/*
 * Reads, sizes and writes a full box whose payload is a single integer. In all three methods
 * version_ picks the field width, 8 bytes for version 1 and 4 bytes otherwise.
 */
#include "boxes/fragments/fragment_time_atom.h"

namespace mp4box {

int32_t CFragmentTimeAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  if (version_ == 1) {
    reader.U64(value_);
  } else {
    uint32_t value = 0;
    reader.U32(value);
    value_ = value;
  }
  return reader.Finish();
}

int32_t CFragmentTimeAtom::CalculateSize() {
  // Write narrows without checking, so a version 0 value of 2^32, which would come out as 0, is
  // refused here.
  if (version_ == 0 && value_ > kMax32) return kInvalid;
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(version_ == 1 ? 8 : 4);
}

int32_t CFragmentTimeAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  if (version_ == 1) {
    writer.U64(value_);
  } else {
    writer.U32(static_cast<uint32_t>(value_));
  }
  return FinishWrite(writer);
}

}  // namespace mp4box
