/*
 * Reads, sizes and writes a full box whose payload is one 32-bit field, the same in every version.
 */
#include "boxes/fragments/fragment_word_atom.h"

namespace mp4box {

int32_t CFragmentWordAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  reader.U32(value_);
  return reader.Finish();
}

int32_t CFragmentWordAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  // The 4 bytes match the single U32 of Write; a failure of the base sizing is passed on
  // unchanged.
  return status < 0 ? status : AddToSize(4);
}

int32_t CFragmentWordAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(value_);
  return FinishWrite(writer);
}

}  // namespace mp4box
