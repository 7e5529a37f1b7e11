#include "boxes/movie/graphic_media_info_header.h"

namespace mp4box {
namespace {

// Graphics mode, three colour components, balance and a reserved field.
constexpr uint64_t kPayload = 12;

}  // namespace

int32_t CGraphicMediaInfoHeader::CalculateSize() {
  const int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(kPayload);
}

int32_t CGraphicMediaInfoHeader::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U16(graphicsMode);
  for (uint16_t c : opColor) writer.U16(c);
  writer.U16(balance);
  writer.U16(0);
  return FinishWrite(writer);
}

int32_t CGraphicMediaInfoHeader::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  reader.U16(graphicsMode);
  for (uint16_t& c : opColor) reader.U16(c);
  reader.U16(balance);
  reader.Skip(2);
  return reader.Finish();
}

}  // namespace mp4box
