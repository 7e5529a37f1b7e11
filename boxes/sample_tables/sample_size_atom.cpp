/*
 * Keeps the sizes of a track's samples in the cheapest form that still describes them. While all
 * sizes agree only sampleSize_ and sampleCount_ are kept; the first different size makes AddSample
 * expand them into sizes_. In unit size mode, used for PCM, just the count grows and no table is
 * built. CalculateSize and Write must choose the same form, or the box size would not match its
 * content.
 */
#include "boxes/sample_tables/sample_size_atom.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "boxes/core/safe_vector.h"

namespace mp4box {

int32_t CMP4SampleSizeAtom::AddSample(uint32_t size) {
  if (sampleCount_ == kMax32) return kInvalid;
  if (sampleCount_ == 0) {
    // With sizes 100, 100, 80 the third call first expands the table to {100, 100}, then appends
    // 80.
    sampleSize_ = size;
  } else if (constant_ && size != sampleSize_) {
    int32_t status = SetConstantSize(false);
    if (status < 0) return status;
  }
  if (!constant_) {
    int32_t status = TryPush(sizes_, size);
    if (status < 0) return status;
  }
  // Counted last: SetConstantSize above fills the table for the earlier samples only, and a failed
  // push leaves the count as it was.
  ++sampleCount_;
  return kOk;
}

int32_t CMP4SampleSizeAtom::AddSampleCount(uint32_t frames) {
  if (frames > kMax32 - sampleCount_) return kInvalid;
  sampleCount_ += frames;
  return kOk;
}

int32_t CMP4SampleSizeAtom::SetConstantSize(bool constant) {
  // Asking for a constant size never folds an existing table back, it only reports whether the
  // sizes are still kept as one.
  if (constant) return constant_ ? kOk : kNothingToDo;
  // PCM samples are single frames of one unit each: there is never a table of sizes to write.
  if (unitSizeMode_) return kOk;
  if (constant_) {
    std::vector<uint32_t> sizes;
    int32_t status = TryResize(sizes, sampleCount_);
    if (status < 0) return status;
    std::fill(sizes.begin(), sizes.end(), sampleSize_);
    sizes_.swap(sizes);
    constant_ = false;
  }
  return kOk;
}

uint32_t CMP4SampleSizeAtom::GetSampleSize(uint32_t n) const {
  if (n == 0 || n > sampleCount_) return 0;
  if (unitSizeMode_) return 1;
  // The bound on sizes_ matters because AddSampleCount raises the count without adding to the
  // table.
  return constant_ ? sampleSize_ : (n <= sizes_.size() ? sizes_[n - 1] : 0);
}

void CMP4SampleSizeAtom::Reset() {
  constant_ = true;
  unitSizeMode_ = false;
  sampleSize_ = 0;
  sampleCount_ = 0;
  sizes_.clear();
}

int32_t CMP4SampleSizeAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  uint32_t size = 0, count = 0;
  reader.U32(size);
  reader.U32(count);
  std::vector<uint32_t> sizes;
  if (size == 0 && count != 0 && reader.Fits(count, 4)) {
    int32_t status = TryResize(sizes, count);
    if (status < 0) return status;
    reader.U32Array(sizes.data(), sizes.size());
  }
  // Nothing has been changed up to here, so a failed read keeps the previous sizes.
  if (!reader.Ok()) return reader.Finish();
  Reset();
  constant_ = size != 0 || count == 0;
  sampleSize_ = size;
  sampleCount_ = count;
  sizes_.swap(sizes);
  return reader.Finish();
}

int32_t CMP4SampleSizeAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  const bool table = !unitSizeMode_ && !constant_;
  return status < 0 ? status : AddToSize(8 + (table ? 4 * uint64_t(sizes_.size()) : 0));
}

int32_t CMP4SampleSizeAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  if (unitSizeMode_) {
    // AddSampleCount does not set sampleSize_, so the unit size is written as a literal.
    writer.U32(1);
  } else {
    writer.U32(constant_ ? sampleSize_ : 0);
  }
  writer.U32(sampleCount_);
  if (!unitSizeMode_ && !constant_) writer.U32Array(sizes_.data(), sizes_.size());
  return FinishWrite(writer);
}

}  // namespace mp4box
