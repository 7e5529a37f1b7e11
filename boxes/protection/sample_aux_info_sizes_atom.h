// The sample auxiliary information sizes 'saiz' of a track fragment: the size of each
// sample's sample encryption entry, or one default size when they are all equal.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/protection/aux_info_atom.h"

namespace mp4box {

class CSampleAuxInfoSizesAtom : public CAuxInfoAtom {
 public:
  explicit CSampleAuxInfoSizesAtom(const MP4TreeContext* context) : CAuxInfoAtom(context, FourCC("saiz")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  int32_t AddSize(uint8_t size);
  // Every one of `count` samples has `size` bytes: the box holds no per-sample table.
  void SetDefaultSampleInfoSize(uint8_t size, uint32_t count) {
    defaultSampleInfoSize_ = size;
    sampleCount_ = count;
    sizes_.clear();
  }
  uint8_t GetDefaultSampleInfoSize() const { return defaultSampleInfoSize_; }
  uint32_t GetSampleCount() const { return sampleCount_; }
  const std::vector<uint8_t>& GetSizes() const { return sizes_; }

 private:
  uint8_t defaultSampleInfoSize_ = 0;
  uint32_t sampleCount_ = 0;
  std::vector<uint8_t> sizes_;
};

}  // namespace mp4box
