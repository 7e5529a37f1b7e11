/*
 * Turns per-sample composition offsets into runs of equal values and moves those runs to and from
 * the box. SetSampleOffsets and Read both replace runs_ as a whole; CalculateSize and Write work
 * from what it then holds.
 */
#include "boxes/sample_tables/composition_time_to_sample_atom.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "boxes/core/safe_vector.h"
#include "boxes/sample_tables/run_tables.h"

namespace mp4box {

int32_t CMP4CompositionTimeToSampleAtom::SetSampleOffsets(const std::vector<MP4CompositionSample>& samples,
                                                         uint32_t timescale) {
  if (samples.empty()) return kNothingToDo;
  if (timescale == 0) return kInvalid;
  std::vector<MP4SampleRun> runs;
  int32_t current = 0;
  for (const MP4CompositionSample& sample : samples) {
    if (sample.compositionOffset < 0) return kInvalid;
    // Neighbours are compared in 100-ns units, before rounding, so two different offsets that
    // round to the same tick still get separate runs.
    if (!runs.empty() && sample.compositionOffset == current && runs.back().count < kMax32) {
      ++runs.back().count;
      continue;
    }
    // Rounds to the nearest tick: an offset of 400000 (0.04 s) at timescale 90000 gives 3600.
    const double ticks = std::floor(sample.compositionOffset / 10000000.0 * timescale + 0.5);
    if (ticks > double(kMax32)) return kInvalid;
    int32_t status = TryPush(runs, MP4SampleRun{1, static_cast<uint32_t>(ticks)});
    if (status < 0) return status;
    current = sample.compositionOffset;
  }
  runs_.swap(runs);
  return kOk;
}

int32_t CMP4CompositionTimeToSampleAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  int32_t status = kOk;
  // A count that does not fit leaves status at kOk and runs_ untouched; the result then comes from
  // reader.Finish().
  ReadRunTable(reader, runs_, &status);
  return status < 0 ? status : reader.Finish();
}

int32_t CMP4CompositionTimeToSampleAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(4 + 8 * uint64_t(runs_.size()));
}

int32_t CMP4CompositionTimeToSampleAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(static_cast<uint32_t>(runs_.size()));
  writer.U32Array(Words(runs_.data()), runs_.size() * 2);
  return FinishWrite(writer);
}

}  // namespace mp4box
