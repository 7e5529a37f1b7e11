#include "boxes/movie/mj2_signature_atom.h"

namespace mp4box {

int32_t CMJ2SignatureAtom::CalculateSize() {
  const int32_t status = CMP4BaseAtom::CalculateSize();
  return status < 0 ? status : AddToSize(4);
}

int32_t CMJ2SignatureAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  writer.U32(kSignature);
  return FinishWrite(writer);
}

}  // namespace mp4box
