// Helpers of the boxes whose tables are runs of 32-bit words ('stts', 'ctts', 'stsc'): the
// runs are read and written as plain arrays of words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"
#include "boxes/core/safe_vector.h"
#include "boxes/sample_tables/time_to_sample_atom.h"

namespace mp4box {

static_assert(sizeof(MP4SampleRun) == 8, "runs are written as pairs of 32-bit words");

inline const uint32_t* Words(const MP4SampleRun* runs) { return reinterpret_cast<const uint32_t*>(runs); }

// Reads a count and that many runs of 32-bit words into `runs`.
template <class Run>
void ReadRunTable(BoxReader& reader, std::vector<Run>& runs, int32_t* status) {
  constexpr size_t kWords = sizeof(Run) / 4;
  uint32_t count = 0;
  reader.U32(count);
  if (!reader.Fits(count, sizeof(Run))) return;
  std::vector<Run> table;
  *status = TryResize(table, count);
  if (*status < 0) return;
  reader.U32Array(reinterpret_cast<uint32_t*>(table.data()), table.size() * kWords);
  runs.swap(table);
}

}  // namespace mp4box
