#include "boxes/movie/timecode_media_information_atom.h"

#include <cstring>
#include <new>

namespace mp4box {
namespace {

// Three u16 fields, two reserved bytes, the two colours and the name's length byte.
constexpr uint64_t kFixedPayload = 6 + 2 + 6 + 6 + 1;
constexpr size_t kLongestName = 255;

}  // namespace

int32_t CTimecodeMediaInformationAtom::CalculateSize() {
  const int32_t status = CMP4FullAtom::CalculateSize();
  const size_t name = fontName.size() < kLongestName ? fontName.size() : kLongestName;
  return status < 0 ? status : AddToSize(kFixedPayload + name);
}

int32_t CTimecodeMediaInformationAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U16(textFont);
  writer.U16(textFace);
  writer.U16(textSize);
  writer.U16(0);
  writer.Bytes(textColor, sizeof textColor);
  writer.Bytes(backgroundColor, sizeof backgroundColor);
  const size_t name = fontName.size() < kLongestName ? fontName.size() : kLongestName;
  writer.U8(static_cast<uint8_t>(name));
  writer.Bytes(reinterpret_cast<const uint8_t*>(fontName.data()), name);
  return FinishWrite(writer);
}

int32_t CTimecodeMediaInformationAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  reader.U16(textFont);
  reader.U16(textFace);
  reader.U16(textSize);
  // Without the reserved bytes, the thirteenth byte is the name length and the name fills the
  // rest of the box; otherwise the thirteen bytes start with the reserved pair.
  uint8_t head[15] = {};
  reader.Bytes(head, 13);
  size_t at = 0;
  if (reader.Ok() && head[12] != reader.Left()) {
    reader.Bytes(head + 13, 2);
    at = 2;
  }
  std::memcpy(textColor, head + at, sizeof textColor);
  std::memcpy(backgroundColor, head + at + 6, sizeof backgroundColor);
  const uint8_t length = head[at + 12];
  if (reader.Ok() && length != 0 && length == reader.Left()) {
    char name[kLongestName];
    reader.Bytes(reinterpret_cast<uint8_t*>(name), length);
    try {
      if (reader.Ok()) fontName.assign(name, length);
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
  }
  return reader.Finish();
}

}  // namespace mp4box
