/*
 * Works out the numbers a finished file's layout depends on: movie time units, box size limits,
 * chunk positions and composition offsets. The functions share no state and don't call each other.
 * Two of them change the caller's movie box or run list in place.
 */
#include "mux/engine/layout.h"

#include <algorithm>
#include <cmath>

namespace mp4mux {
namespace {

constexpr double kLargest32 = 4294967295.0;
constexpr uint32_t kFallbackTimescale = 600;

}  // namespace

MovieTimescale ChooseMovieTimescale(uint32_t preferred, bool already_version1, double seconds) {
  if (already_version1 || preferred * seconds <= kLargest32) return {preferred, already_version1};
  if (kFallbackTimescale * seconds < kLargest32) return {kFallbackTimescale, false};
  return {preferred, true};
}

uint64_t MovieDuration(double seconds, uint32_t timescale) {
  const double ticks = std::ceil(seconds * timescale);
  // Written as a negated test so that NaN gives 0 too, instead of reaching the integer cast.
  if (!(ticks > 0)) return 0;
  return ticks >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(ticks);
}

bool FitsSmallBox(uint64_t payload) { return payload <= UINT32_MAX - 8; }

int32_t MoveChunksBehindMovie(mp4box::CMP4MovieAtom& movie, uint64_t largest_chunk_offset,
                              uint64_t media_header_size) {
  // A 32-bit table cannot even be sized while it holds an offset past 32 bits.
  int32_t status = movie.CheckLargeOffsets(largest_chunk_offset);
  uint64_t moved = 0;
  while (status >= 0 && (status = movie.CalculateSize()) >= 0) {
    const uint64_t shift = movie.GetSize() + media_header_size;
    if (shift == moved) return 0;
    // The offsets already contain `moved`, so only the difference is added. With an 8-byte header,
    // a 1000-byte box that grows to 1400 moves the chunks by 1008, then by 400.
    status = movie.ShiftChunkOffsets(shift - moved);
    moved = shift;
  }
  return status;
}

bool NormaliseCompositionRuns(std::vector<mp4box::MP4CompositionSample>& runs) {
  if (runs.empty()) return true;
  const auto [smallest, largest] = std::minmax_element(
      runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.compositionOffset < b.compositionOffset; });
  // Copied out because the loop below rewrites the element `smallest` points to. Offsets -2, 0, 3
  // become 0, 2, 5.
  const int32_t low = smallest->compositionOffset;
  const int32_t high = largest->compositionOffset;
  if (low < 0) {
    for (auto& run : runs) run.compositionOffset -= low;
  }
  return low == high;
}

}  // namespace mp4mux
