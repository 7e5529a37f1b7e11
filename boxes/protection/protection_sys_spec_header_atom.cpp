/*
 * Keeps a system ID and a block of data that it does not interpret, and moves them to and from the
 * box. The order is the same both ways: 16 bytes of ID, a 32-bit length, then the data.
 */
#include "boxes/protection/protection_sys_spec_header_atom.h"

#include <cstring>

#include "boxes/core/safe_vector.h"

namespace mp4box {

void CProtectionSysSpecHeaderAtom::SetSystemID(const uint8_t* id) {
  if (id != nullptr) std::memcpy(systemID_, id, sizeof systemID_);
}

int32_t CProtectionSysSpecHeaderAtom::SetData(const uint8_t* data, uint32_t length) {
  // Counts as success and keeps the data set before, so this call cannot be used to empty it.
  if (data == nullptr || length == 0) return kOk;
  const int32_t status = TryResize(data_, length);
  if (status < 0) return status;
  std::memcpy(data_.data(), data, length);
  return kOk;
}

int32_t CProtectionSysSpecHeaderAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  reader.Bytes(systemID_, sizeof systemID_);
  uint32_t length = 0;
  reader.U32(length);
  // The data size is checked against the box before anything is allocated for it.
  if (reader.Fits(length, 1)) {
    const int32_t status = TryResize(data_, length);
    if (status < 0) return status;
    reader.Bytes(data_.data(), length);
  }
  return reader.Finish();
}

int32_t CProtectionSysSpecHeaderAtom::CalculateSize() {
  const int32_t status = CMP4FullAtom::CalculateSize();
  // The 20 is 16 bytes of ID plus 4 of length; with 32 bytes of data, 52 are added to the full
  // header.
  return status < 0 ? status : AddToSize(20 + uint64_t{data_.size()});
}

int32_t CProtectionSysSpecHeaderAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.Bytes(systemID_, sizeof systemID_);
  writer.U32(static_cast<uint32_t>(data_.size()));
  writer.Bytes(data_.data(), data_.size());
  return FinishWrite(writer);
}

}  // namespace mp4box
