/*
 * Reads, sizes and writes a box whose whole payload is one four-byte type code, held as an integer
 * so that it compares directly with FourCC values.
 */
#include "boxes/protection/original_format_atom.h"

namespace mp4box {

int32_t COriginalFormatAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  reader.U32(dataFormat_);
  return reader.Finish();
}

int32_t COriginalFormatAtom::CalculateSize() {
  const int32_t status = CMP4BaseAtom::CalculateSize();
  return status < 0 ? status : AddToSize(4);
}

int32_t COriginalFormatAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  writer.U32(dataFormat_);
  return FinishWrite(writer);
}

}  // namespace mp4box
