#include "boxes/sample_tables/chunk_offset_atom.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "boxes/core/safe_vector.h"

namespace mp4box {

int32_t CMP4ChunkOffsetAtom::AddOffset(uint64_t offset) {
  int32_t status = TryPush(offsets_, offset);
  if (status == kOk) largest_ = std::max(largest_, offset);
  return status;
}

int32_t CMP4ChunkOffsetAtom::ShiftOffsets(uint64_t delta) {
  if (offsets_.empty() || delta == 0) return kOk;
  if (delta > UINT64_MAX - largest_) return kInvalid;
  for (uint64_t& offset : offsets_) offset += delta;
  largest_ += delta;
  if (largest_ >= kMax32) SetLargeOffsets(true);
  return kOk;
}

int32_t CMP4ChunkOffsetAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  uint32_t count = 0;
  reader.U32(count);
  const bool large = HasLargeOffsets();
  if (!reader.Fits(count, large ? 8 : 4)) return reader.Finish();
  std::vector<uint64_t> offsets;
  int32_t status = TryResize(offsets, count);
  if (status < 0) return status;
  if (large) {
    reader.U64Array(offsets.data(), offsets.size());
  } else {
    std::vector<uint32_t> narrow;
    status = TryResize(narrow, count);
    if (status < 0) return status;
    reader.U32Array(narrow.data(), narrow.size());
    std::copy(narrow.begin(), narrow.end(), offsets.begin());
  }
  offsets_.swap(offsets);
  largest_ = offsets_.empty() ? 0 : *std::max_element(offsets_.begin(), offsets_.end());
  return reader.Finish();
}

int32_t CMP4ChunkOffsetAtom::CalculateSize() {
  const bool large = HasLargeOffsets();
  if (!large && largest_ > kMax32) return kInvalid;
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(4 + (large ? 8 : 4) * uint64_t(offsets_.size()));
}

int32_t CMP4ChunkOffsetAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(static_cast<uint32_t>(offsets_.size()));
  if (HasLargeOffsets()) {
    writer.U64Array(offsets_.data(), offsets_.size());
  } else {
    writer.U64AsU32Array(offsets_.data(), offsets_.size());
  }
  return FinishWrite(writer);
}

}  // namespace mp4box
