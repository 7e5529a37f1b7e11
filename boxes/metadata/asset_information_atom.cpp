/*
 * Carries the profile version and the APID text of an asset, sizing and writing both but reading
 * back only the profile.
 */
#include "boxes/metadata/asset_information_atom.h"

#include <new>

namespace mp4box {

// The APID held by the object is left as it was.
int32_t CAssetInformationAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  reader.U32(profileVersion_);
  return reader.Finish();
}

int32_t CAssetInformationAtom::CalculateSize() {
  const int32_t status = CMP4FullAtom::CalculateSize();
  // Profile, text and closing zero byte: a three-character APID takes 4 + 3 + 1 = 8 bytes.
  return status < 0 ? status : AddToSize(4 + uint64_t(apid_.size()) + 1);
}

int32_t CAssetInformationAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(profileVersion_);
  writer.Bytes(reinterpret_cast<const uint8_t*>(apid_.data()), apid_.size());
  writer.U8(0);
  return FinishWrite(writer);
}

int32_t CAssetInformationAtom::SetApid(const uint8_t* text, size_t length) {
  // The length is explicit, so the text needs no terminator. When memory runs out the string keeps
  // its old value.
  try {
    apid_.assign(reinterpret_cast<const char*>(text), length);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

}  // namespace mp4box
