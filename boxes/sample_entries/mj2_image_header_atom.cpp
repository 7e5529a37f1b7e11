/*
 * Reads and writes the fixed ihdr payload field by field; both directions use the same order, and
 * the size is constant.
 */
#include "boxes/sample_entries/mj2_image_header_atom.h"

namespace mp4box {

int32_t CMJ2ImageHeaderAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  // Height precedes width in the box, here and in Write.
  reader.U32(height);
  reader.U32(width);
  reader.U16(numComponents);
  reader.U8(bitsPerComponent);
  reader.U8(compressionType);
  reader.U8(unknownColourspace);
  reader.U8(intellectualProperty);
  return reader.Finish();
}

int32_t CMJ2ImageHeaderAtom::CalculateSize() {
  const int32_t status = CMP4BaseAtom::CalculateSize();
  // Two 32-bit fields, one 16-bit field and four single bytes: 8 + 2 + 4 = 14.
  return status < 0 ? status : AddToSize(14);
}

int32_t CMJ2ImageHeaderAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  writer.U32(height);
  writer.U32(width);
  writer.U16(numComponents);
  writer.U8(bitsPerComponent);
  writer.U8(compressionType);
  writer.U8(unknownColourspace);
  writer.U8(intellectualProperty);
  return FinishWrite(writer);
}

}  // namespace mp4box
