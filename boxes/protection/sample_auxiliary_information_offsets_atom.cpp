/*
 * Keeps offsets as 64-bit values in memory and lets the box version decide their width in the
 * file. Adding or setting a large offset raises the version, and no method here lowers it when
 * offsets change.
 */
#include "boxes/protection/sample_auxiliary_information_offsets_atom.h"

#include "boxes/core/safe_vector.h"

namespace mp4box {

int32_t CSampleAuxiliaryInformationOffsetsAtom::AddOffset(uint64_t offset) {
  if (offsets_.size() >= UINT32_MAX) return kInvalid;
  const int32_t status = TryPush(offsets_, offset);
  if (status >= 0 && offset > kMax32) version_ = 1;
  return status;
}

int32_t CSampleAuxiliaryInformationOffsetsAtom::SetOffset(uint32_t index, uint64_t value) {
  if (index >= offsets_.size()) return kNoChunk;
  offsets_[index] = value;
  // Version 1 widens every offset, not just this one, so a size calculated earlier no longer
  // holds: three offsets grow from 12 bytes to 24.
  if (value > kMax32) version_ = 1;
  return kOk;
}

int32_t CSampleAuxiliaryInformationOffsetsAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  ReadType(reader);
  uint32_t count = 0;
  reader.U32(count);
  const uint64_t width = version_ == 0 ? 4 : 8;
  // The count is checked against the bytes left at this version's width before it decides an
  // allocation.
  if (reader.Ok() && reader.Fits(count, width)) {
    const int32_t status = TryResize(offsets_, count);
    if (status < 0) return status;
    for (uint64_t& offset : offsets_) {
      if (version_ == 0) {
        uint32_t narrow = 0;
        reader.U32(narrow);
        offset = narrow;
      } else {
        reader.U64(offset);
      }
    }
  }
  return reader.Finish();
}

int32_t CSampleAuxiliaryInformationOffsetsAtom::CalculateSize() {
  const int32_t status = CMP4FullAtom::CalculateSize();
  if (status < 0) return status;
  return AddToSize(4 + (HasType() ? 8 : 0) + uint64_t{offsets_.size()} * (version_ == 0 ? 4 : 8));
}

int32_t CSampleAuxiliaryInformationOffsetsAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  WriteType(writer);
  writer.U32(static_cast<uint32_t>(offsets_.size()));
  if (version_ == 0) {
    // Narrowing loses nothing here as long as every offset beyond 32 bits has raised the version,
    // which AddOffset and SetOffset see to.
    writer.U64AsU32Array(offsets_.data(), offsets_.size());
  } else {
    writer.U64Array(offsets_.data(), offsets_.size());
  }
  return FinishWrite(writer);
}

}  // namespace mp4box
