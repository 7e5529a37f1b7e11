#include "boxes/protection/track_encryption_information_atom.h"

#include <cstring>

namespace mp4box {

void CTrackEncryptionInformationAtom::SetDefaultKID(const uint8_t* kid) {
  if (kid != nullptr) std::memcpy(defaultKID_, kid, sizeof defaultKID_);
}

int32_t CTrackEncryptionInformationAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  reader.U24(defaultIsEncrypted_);
  reader.U8(defaultIVSize_);
  reader.Bytes(defaultKID_, sizeof defaultKID_);
  return reader.Finish();
}

int32_t CTrackEncryptionInformationAtom::CalculateSize() {
  const int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(20);
}

int32_t CTrackEncryptionInformationAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U24(defaultIsEncrypted_);
  writer.U8(defaultIVSize_);
  writer.Bytes(defaultKID_, sizeof defaultKID_);
  return FinishWrite(writer);
}

}  // namespace mp4box
