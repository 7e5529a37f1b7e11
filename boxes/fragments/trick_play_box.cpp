/*
 * Stores one packed byte per sample and copies those bytes unchanged to and from the box, with no
 * count field: the box size alone tells how many entries there are.
 */
#include "boxes/fragments/trick_play_box.h"

#include "boxes/core/safe_vector.h"

namespace mp4box {

int32_t CTrickPlayBox::AddEntry(uint8_t picType, uint8_t dependencyLevel) {
  // Type 3 with level 5 gives 192 + 5 = 197. The cast keeps only the low two bits of the type.
  return TryPush(entries_, static_cast<uint8_t>(picType << 6 | (dependencyLevel & 0x3F)));
}

int32_t CTrickPlayBox::CalculateSize() {
  const int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(entries_.size());
}

int32_t CTrickPlayBox::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.Bytes(entries_.data(), entries_.size());
  return FinishWrite(writer);
}

int32_t CTrickPlayBox::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  std::vector<uint8_t> entries;
  // The remaining length is used only after the version and flags were read successfully.
  if (reader.Ok() && TryResize(entries, reader.Left()) < 0) return kNoMemory;
  reader.Bytes(entries.data(), entries.size());
  if (reader.Ok()) entries_.swap(entries);
  return reader.Finish();
}

}  // namespace mp4box
