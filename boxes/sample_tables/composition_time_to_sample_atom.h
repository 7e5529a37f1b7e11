// 'ctts': the composition offsets as runs of equal offsets, in media ticks.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"
#include "boxes/sample_tables/time_to_sample_atom.h"

namespace mp4box {

// One entry of the engine's composition list: 100-ns units.
struct MP4CompositionSample {
  uint32_t duration;
  int32_t compositionOffset;
  uint32_t reserved;
};

class CMP4CompositionTimeToSampleAtom : public CMP4FullAtom {
 public:
  explicit CMP4CompositionTimeToSampleAtom(const MP4TreeContext* context)
      : CMP4FullAtom(context, FourCC("ctts")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  // Copies the runs of equal offsets, converted to ticks of `timescale`. kNothingToDo for an
  // empty list, kInvalid for a negative offset, a zero timescale or ticks beyond 32 bits.
  int32_t SetSampleOffsets(const std::vector<MP4CompositionSample>& samples, uint32_t timescale);
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(runs_.size()); }
  // Offset of the first sample in ticks (0 without entries).
  uint32_t GetFirstOffset() const { return runs_.empty() ? 0 : runs_[0].value; }
  const std::vector<MP4SampleRun>& GetRuns() const { return runs_; }
  void Reset() { runs_.clear(); }

 private:
  std::vector<MP4SampleRun> runs_;
};

}  // namespace mp4box
