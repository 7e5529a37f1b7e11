/*
 * Reads, sizes and writes the track header, leaving the dates to the base class. Read and Write
 * take the fields in the same order, and CalculateSize has to count the same bytes.
 */
#include "boxes/movie/track_header_atom.h"

#include "boxes/movie/transform_matrix.h"

namespace mp4box {

CMP4TrackHeaderAtom::CMP4TrackHeaderAtom(const MP4TreeContext* context)
    : CMP4DatedHeaderAtom(context, FourCC("tkhd")) {
  flags_ = DefaultFlags();
}

uint32_t CMP4TrackHeaderAtom::DefaultFlags() const {
  const mp4_box_settings& settings = Settings();
  if (settings.bIsQuickTimeFormat) return settings.timecodeStart != 0 ? 15 : 1;
  return settings.bIsMJ2Format ? 3 : 7;
}

void CMP4TrackHeaderAtom::SetVolume(float volume) {
  volume_ = volume;
  if (volume != 0.0f) flags_ = DefaultFlags();
}

int32_t CMP4TrackHeaderAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  ReadDates(reader, trackId_, true);
  reader.Skip(8);
  reader.U16(layer_);
  reader.U16(alternateGroup_);
  reader.Fixed8_8(volume_);
  // The stored matrix is passed over, so a header that is read and written again carries kMatrix.
  reader.Skip(2 + sizeof(kMatrix));
  uint32_t width = 0, height = 0;
  reader.U32(width);
  reader.U32(height);
  // Only whole pixels are kept: 0x02800000 gives 640, and any fraction is dropped.
  width_ = width >> 16;
  height_ = height >> 16;
  return reader.Finish();
}

int32_t CMP4TrackHeaderAtom::CalculateSize() {
  // A larger value would lose its high bits in Write: 65536 << 16 is 0 in 32 bits.
  if (width_ > 0xFFFF || height_ > 0xFFFF) return kInvalid;
  int32_t status = CMP4FullAtom::CalculateSize();
  if (status >= 0) status = AddDatesSize(true);
  return status < 0 ? status : AddToSize(60);
}

int32_t CMP4TrackHeaderAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  WriteDates(writer, trackId_, true);
  writer.Zeros(8);
  writer.U16(layer_);
  writer.U16(alternateGroup_);
  writer.Fixed8_8(volume_);
  writer.Zeros(2);
  writer.U32Array(kMatrix, 9);
  writer.U32(width_ << 16);
  writer.U32(height_ << 16);
  return FinishWrite(writer);
}

}  // namespace mp4box
