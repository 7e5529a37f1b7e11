/*
 * Fills, searches and serializes the table of sync sample numbers. CalculateSize decides whether
 * the box is present at all and Write goes by its result, so the two agree on an empty table that
 * is not required.
 */
#include "boxes/sample_tables/sync_sample_atoms.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "boxes/core/safe_vector.h"

namespace mp4box {

int32_t CMP4SyncSampleAtom::AddSyncSample(uint32_t sampleNumber) { return TryPush(sampleNumbers_, sampleNumber); }

bool CMP4SyncSampleAtom::Contains(uint32_t sampleNumber) const {
  // The search needs ascending numbers; AddSyncSample and Read keep them in the order they come.
  return std::binary_search(sampleNumbers_.begin(), sampleNumbers_.end(), sampleNumber);
}

int32_t CMP4SyncSampleAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  uint32_t count = 0;
  reader.U32(count);
  if (!reader.Fits(count, 4)) return reader.Finish();
  std::vector<uint32_t> numbers;
  int32_t status = TryResize(numbers, count);
  if (status < 0) return status;
  reader.U32Array(numbers.data(), numbers.size());
  // Swapped in after the allocation has succeeded, so running out of memory leaves the old table
  // in place.
  sampleNumbers_.swap(numbers);
  writtenWhenEmpty_ = true;  // a table read from a file stays in it
  return reader.Finish();
}

int32_t CMP4SyncSampleAtom::CalculateSize() {
  if (!IsWritten()) {
    size_ = 0;  // absent from the file
    return kOk;
  }
  int32_t status = CMP4FullAtom::CalculateSize();
  // Three sync samples add 4 + 12 = 16 bytes to the header.
  return status < 0 ? status : AddToSize(4 + 4 * uint64_t(sampleNumbers_.size()));
}

int32_t CMP4SyncSampleAtom::Write(CMP4BaseStream& stream) {
  bytesWritten_ = 0;
  int32_t status = CalculateSize();
  if (status < 0 || size_ == 0) return status;
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(static_cast<uint32_t>(sampleNumbers_.size()));
  writer.U32Array(sampleNumbers_.data(), sampleNumbers_.size());
  return FinishWrite(writer);
}

}  // namespace mp4box
