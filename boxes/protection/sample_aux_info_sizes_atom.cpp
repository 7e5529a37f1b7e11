/*
 * Keeps one size byte per sample, or a single default size and a count. A default of 0 means that
 * the table is present, and Read, CalculateSize and Write all test for that.
 */
#include "boxes/protection/sample_aux_info_sizes_atom.h"

#include "boxes/core/safe_vector.h"

namespace mp4box {

int32_t CSampleAuxInfoSizesAtom::AddSize(uint8_t size) {
  if (sampleCount_ == UINT32_MAX) return kInvalid;
  const int32_t status = TryPush(sizes_, size);
  // Raised only after the push succeeded, so that the count and the table stay in step.
  if (status >= 0) ++sampleCount_;
  return status;
}

int32_t CSampleAuxInfoSizesAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  ReadType(reader);
  reader.U8(defaultSampleInfoSize_);
  reader.U32(sampleCount_);
  if (reader.Ok() && defaultSampleInfoSize_ == 0 && reader.Fits(sampleCount_, 1)) {
    const int32_t status = TryResize(sizes_, sampleCount_);
    if (status < 0) return status;
    reader.Bytes(sizes_.data(), sizes_.size());
  }
  return reader.Finish();
}

int32_t CSampleAuxInfoSizesAtom::CalculateSize() {
  const int32_t status = CMP4FullAtom::CalculateSize();
  if (status < 0) return status;
  // The table is sized by sampleCount_ here but written from sizes_, so with a zero default the
  // two must agree. Three samples without a type add 5 + 0 + 3 = 8 bytes.
  const uint64_t table = defaultSampleInfoSize_ == 0 ? sampleCount_ : 0;
  return AddToSize(5 + (HasType() ? 8 : 0) + table);
}

int32_t CSampleAuxInfoSizesAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  WriteType(writer);
  writer.U8(defaultSampleInfoSize_);
  writer.U32(sampleCount_);
  if (defaultSampleInfoSize_ == 0) writer.Bytes(sizes_.data(), sizes_.size());
  return FinishWrite(writer);
}

}  // namespace mp4box
