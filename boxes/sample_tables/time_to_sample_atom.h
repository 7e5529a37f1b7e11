// 'stts': the sample durations as runs of equal deltas. Like every sample-table box it keeps
// the compact form it writes, so sizing is O(1) and writing is one bulk copy; reading fills
// the same runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

struct MP4SampleRun {
  uint32_t count;
  uint32_t value;  // delta ('stts') or offset ('ctts') in media ticks
};

class CMP4TimeToSampleAtom : public CMP4FullAtom {
 public:
  explicit CMP4TimeToSampleAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("stts")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  // Appends `count` samples (0 counts as 1) of duration `delta`.
  int32_t AddSampleDelta(uint32_t delta, uint32_t count);
  // Closes the open run (after a track's last sample).
  int32_t CloseRun();
  // With `constant`: keeps only the first run when every run has its delta; else kNothingToDo.
  int32_t CollapseConstantDelta(bool constant);
  // Delta of run `n` (1-based) with its count; 0 and count 0 past the last run.
  uint32_t GetSampleDelta(uint32_t n, uint32_t* count) const;
  // Iterates the table sample by sample: the delta of the next sample.
  uint32_t NextSampleDelta();
  uint32_t GetLastDelta() const;
  // Sum of count × delta over every run, saturating at the largest 64-bit value.
  uint64_t GetTotalDuration() const;
  uint64_t GetSampleCount() const;
  uint32_t GetEntryCount() const;
  void Reset();

 private:
  std::vector<MP4SampleRun> runs_;  // closed runs, file order
  MP4SampleRun open_ = {0, 0};      // the run samples are being added to
  size_t readCursor_ = 0;
  uint32_t readRunPosition_ = 0;
};

}  // namespace mp4box
