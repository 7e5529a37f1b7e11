/*
 * Reads, sizes and writes the movie header. The three methods follow one field order, so a change
 * to one needs the same change in the others.
 */
#include "boxes/movie/movie_header_atom.h"

#include "boxes/movie/transform_matrix.h"

namespace mp4box {

int32_t CMP4MovieHeaderAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  ReadDates(reader, timescale_, false);
  reader.Fixed16_16(rate_);
  reader.Fixed8_8(volume_);
  // The matrix of the file is not kept; Write puts kMatrix in its place.
  reader.Skip(10 + sizeof(kMatrix));
  for (uint32_t& word : preDefined_) reader.U32(word);
  reader.U32(nextTrackId_);
  return reader.Finish();
}

int32_t CMP4MovieHeaderAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  if (status >= 0) status = AddDatesSize(false);
  // Rate 4, volume 2, reserved 10, matrix 36, predefined 24 and next track ID 4 bytes.
  return status < 0 ? status : AddToSize(80);
}

int32_t CMP4MovieHeaderAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  WriteDates(writer, timescale_, false);
  writer.Fixed16_16(rate_);
  writer.Fixed8_8(volume_);
  writer.Zeros(10);
  writer.U32Array(kMatrix, 9);
  writer.U32Array(preDefined_, 6);
  writer.U32(nextTrackId_);
  return FinishWrite(writer);
}

}  // namespace mp4box
