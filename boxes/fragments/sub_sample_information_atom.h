// The sub-sample information box 'subs': for each listed sample, in ascending sample number,
// the sizes of its sub-samples. A sample with exactly one sub-sample is written with a count
// of 0 and no records (the whole sample is the one sub-sample).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CSubSampleInformationAtom : public CMP4FullAtom {
 public:
  struct SubSample {
    uint32_t subsampleSize = 0;
    uint8_t subsamplePriority = 0;
    uint8_t discardable = 0;
    uint32_t codecSpecificParameters = 0;
  };

  explicit CSubSampleInformationAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("subs")) {}
  // kInvalid for sample numbers that do not ascend; kOverrun past the box end.
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  // Appends `count` sub-samples of the given sizes to the sample's list (created when
  // missing); a size above 65535 makes the box version 1, where every size takes 32 bits.
  // kNullArgument for a count without sizes; kInvalid, with nothing changed, when the list
  // would outgrow its 16-bit count or the sample lies more than 2^32 - 1 after the one before
  // it; kNoMemory.
  int32_t AddEntry(uint64_t sampleNumber, uint16_t count, const uint32_t* sizes);
  // The sub-samples by sample number.
  const std::map<uint64_t, std::vector<SubSample>>& GetSamples() const { return samples_; }

 private:
  bool WideSizes() const { return version_ != 0; }

  std::map<uint64_t, std::vector<SubSample>> samples_;
};

}  // namespace mp4box
