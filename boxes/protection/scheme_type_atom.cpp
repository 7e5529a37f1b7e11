#include "boxes/protection/scheme_type_atom.h"

#include "boxes/core/safe_vector.h"

namespace mp4box {

int32_t CSchemeTypeAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  reader.U32(schemeType_);
  reader.U32(schemeVersion_);
  if (reader.Ok() && flags_ == 1) {
    const int32_t status = TryResize(schemeURI_, reader.Left());
    if (status < 0) return status;
    reader.Bytes(schemeURI_.data(), schemeURI_.size());
  }
  return reader.Finish();
}

int32_t CSchemeTypeAtom::CalculateSize() {
  const int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(8 + uint64_t{schemeURI_.size()});
}

int32_t CSchemeTypeAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(schemeType_);
  writer.U32(schemeVersion_);
  writer.Bytes(schemeURI_.data(), schemeURI_.size());
  return FinishWrite(writer);
}

}  // namespace mp4box
