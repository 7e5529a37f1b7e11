// 'stsz': the sample sizes, one size for all while they stay equal, else the table of sizes.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CMP4SampleSizeAtom : public CMP4FullAtom {
 public:
  explicit CMP4SampleSizeAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("stsz")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  int32_t AddSample(uint32_t size);
  // PCM tracks: `frames` more samples of one unit each.
  int32_t AddSampleCount(uint32_t frames);
  void SetUnitSizeMode() { unitSizeMode_ = true; }
  // false writes the table of sizes even when they are all equal; true needs equal sizes
  // (kNothingToDo otherwise).
  int32_t SetConstantSize(bool constant);
  uint32_t GetSampleCount() const { return sampleCount_; }
  // Size of sample `n` (1-based), 0 past the end.
  uint32_t GetSampleSize(uint32_t n) const;
  void Reset();

 private:
  bool constant_ = true;  // every size equals sampleSize_; the table is not kept
  bool unitSizeMode_ = false;
  uint32_t sampleSize_ = 0;
  uint32_t sampleCount_ = 0;
  std::vector<uint32_t> sizes_;
};

}  // namespace mp4box
