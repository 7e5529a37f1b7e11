/*
 * Reads, sizes and writes the five 32-bit default fields of one track, which have the same layout
 * in every version.
 */
#include "boxes/fragments/track_extends_atom.h"

namespace mp4box {

int32_t CTrackExtendsAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  reader.U32(trackId_);
  reader.U32(defaultSampleDescriptionIndex_);
  reader.U32(defaultSampleDuration_);
  reader.U32(defaultSampleSize_);
  reader.U32(defaultSampleFlags_);
  return reader.Finish();
}

int32_t CTrackExtendsAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  // Five fields of 4 bytes each; a new field has to be added here as well as in Read and Write.
  return status < 0 ? status : AddToSize(20);
}

int32_t CTrackExtendsAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  // The array order is the order in the file and must match the sequence of reads in Read.
  const uint32_t fields[5] = {trackId_, defaultSampleDescriptionIndex_, defaultSampleDuration_,
                              defaultSampleSize_, defaultSampleFlags_};
  writer.U32Array(fields, 5);
  return FinishWrite(writer);
}

}  // namespace mp4box
