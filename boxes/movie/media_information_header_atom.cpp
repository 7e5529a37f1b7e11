#include "boxes/movie/media_information_header_atom.h"

namespace mp4box {

int32_t CMP4MediaInformationHeaderAtom::SetHandlerType(uint32_t handlerType) {
  switch (handlerType) {
    case FourCC("vide"): type_ = FourCC("vmhd"); break;
    case FourCC("soun"):
      type_ = FourCC("smhd");
      flags_ = 0;
      break;
    case FourCC("subt"): type_ = FourCC("sthd"); break;
    case FourCC("tmcd"): type_ = FourCC("gmhd"); break;
    default: type_ = handlerType; break;
  }
  return kOk;
}

uint64_t CMP4MediaInformationHeaderAtom::PayloadSize() const {
  if (type_ == FourCC("vmhd")) return 8;  // graphics mode and opcolor
  if (type_ == FourCC("smhd")) return 4;  // balance and reserved
  return 0;
}

int32_t CMP4MediaInformationHeaderAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(PayloadSize());
}

int32_t CMP4MediaInformationHeaderAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.Zeros(PayloadSize());
  return FinishWrite(writer);
}

}  // namespace mp4box
