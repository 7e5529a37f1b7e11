/*
 * Reads, sizes and writes the colr payload, whose last field depends on the method byte, so all
 * three methods branch on it alike.
 */
#include "boxes/sample_entries/mj2_colour_specification_atom.h"

namespace mp4box {

int32_t CMJ2ColourSpecificationAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  reader.U8(method);
  reader.U8(precedence);
  reader.U8(approximation);
  // The method comes first in the payload because it decides what follows the approximation.
  if (method == kEnumeratedMethod) {
    reader.U32(enumeratedColourSpace);
  } else {
    reader.U8(methodByte);
  }
  return reader.Finish();
}

int32_t CMJ2ColourSpecificationAtom::CalculateSize() {
  const int32_t status = CMP4BaseAtom::CalculateSize();
  // Three single bytes, then four for the colour space or one for methodByte.
  return status < 0 ? status : AddToSize(method == kEnumeratedMethod ? 7 : 4);
}

int32_t CMJ2ColourSpecificationAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  writer.U8(method);
  writer.U8(precedence);
  writer.U8(approximation);
  if (method == kEnumeratedMethod) {
    writer.U32(enumeratedColourSpace);
  } else {
    writer.U8(methodByte);
  }
  return FinishWrite(writer);
}

}  // namespace mp4box
