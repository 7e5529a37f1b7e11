#include "boxes/metadata/xml_atom.h"

namespace mp4box {
namespace {

// Parts 9 and 12 are working texts that are not written.
constexpr size_t kWriteOrder[] = {0, 1, 5, 10, 3, 8, 4, 13, 6, 7, 11, 2};

}  // namespace

CMP4XMLAtom::CMP4XMLAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("xml ")) {
  parts_[0] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  parts_[1] =
      "<NonRealTimeMeta xmlns=\"urn:schemas-professionalDisc:nonRealTimeMeta:ver.1.20\""
      " xmlns:lib=\"urn:schemas-professionalDisc:lib:ver.1.20\""
      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
  parts_[2] = "\r\n</NonRealTimeMeta>\r\n";
}

int32_t CMP4XMLAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  return reader.Finish();
}

std::string CMP4XMLAtom::Text() const {
  std::string text;
  for (size_t index : kWriteOrder) text += parts_[index];
  return text;
}

int32_t CMP4XMLAtom::CalculateSize() {
  const int32_t status = CMP4FullAtom::CalculateSize();
  uint64_t length = 0;
  for (size_t index : kWriteOrder) length += parts_[index].size();
  return status < 0 ? status : AddToSize(length);
}

int32_t CMP4XMLAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  for (size_t index : kWriteOrder) {
    writer.Bytes(reinterpret_cast<const uint8_t*>(parts_[index].data()), parts_[index].size());
  }
  return FinishWrite(writer);
}

}  // namespace mp4box
