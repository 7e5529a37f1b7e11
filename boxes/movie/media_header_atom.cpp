#include "boxes/movie/media_header_atom.h"

namespace mp4box {

int32_t CMP4MediaHeaderAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  ReadDates(reader, timescale_, false);
  reader.U16(language_);
  reader.Skip(2);
  return reader.Finish();
}

int32_t CMP4MediaHeaderAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  if (status >= 0) status = AddDatesSize(false);
  return status < 0 ? status : AddToSize(4);
}

int32_t CMP4MediaHeaderAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  WriteDates(writer, timescale_, false);
  writer.U16(language_);
  writer.U16(0);
  return FinishWrite(writer);
}

}  // namespace mp4box
