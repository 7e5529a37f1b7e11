// Test helper: what a parser handed its fake owner, comparable between runs — every sample's
// bytes, times, picture type and sync flag.
#pragma once

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "parsers/framework/media_time.h"
#include "tests/fuzz/push_pieces.h"
#include "tests/parsers/fakes.h"

namespace parsers_test {

using SampleOutcome = std::vector<std::tuple<std::vector<uint8_t>, int64_t, int64_t, uint32_t, uint8_t>>;

inline SampleOutcome OutcomeOf(const FakeOwner& owner) {
  SampleOutcome out;
  for (const auto& s : owner.samples) out.emplace_back(SampleBytes(*s), s->start, s->stop, s->pictureType, s->sync);
  return out;
}

// Whether the samples' bytes, one after the other, are the end of the input.
inline bool SamplesEndInput(const SampleOutcome& samples, const uint8_t* data, size_t size) {
  std::vector<uint8_t> joined;
  for (const auto& s : samples) joined.insert(joined.end(), std::get<0>(s).begin(), std::get<0>(s).end());
  return joined.size() <= size && std::equal(joined.begin(), joined.end(), data + (size - joined.size()));
}

// Pushes the input without times, whole or in the pieces of fuzzsupport::PushInPieces, with
// the input bounded to 4 MiB, and ends the stream.
template <typename Parser>
void PushAndEnd(Parser& parser, const uint8_t* data, size_t size, uint32_t seed, bool split) {
  parser.SetInputLimit(1 << 22);
  fuzzsupport::PushInPieces(data, size, seed, split, [&](const uint8_t* piece, size_t n) {
    parser.PushData(piece, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0);
  });
  parser.EndOfStream();
}

}  // namespace parsers_test
