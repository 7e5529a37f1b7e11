// Feeds the AAC parser ADTS or LOAS bytes in piece sizes chosen by the input: the run must
// end with the input drained, samples no longer than a frame, and the same samples whatever
// the piece sizes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "parsers/aac/parser.h"
#include "tests/fuzz/push_pieces.h"
#include "tests/parsers/fakes.h"

namespace {

constexpr size_t kLongestFrame = 3 + 8191;

std::vector<std::vector<uint8_t>> Run(const uint8_t* data, size_t size, uint32_t mode, uint32_t seed, bool split) {
  parsers_test::FakeOwner owner;
  {
    CMP4StreamParserAAC parser(&owner, mode, 48000);
    fuzzsupport::PushInPieces(data, size, seed, split, [&](const uint8_t* piece, size_t n) {
      parser.PushData(piece, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0);
      if (parser.BufferedBytes() > 2 * kLongestFrame + n) abort();
    });
    parser.EndOfStream();
    if (parser.BufferedBytes() != 0) abort();
  }
  std::vector<std::vector<uint8_t>> samples;
  for (const auto& sample : owner.samples) samples.push_back(parsers_test::SampleBytes(*sample));
  return samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t mode = data[0] & 1 ? CMP4StreamParserAAC::kModeLoas : CMP4StreamParserAAC::kModeAdts;
  const uint32_t seed = data[1] | (uint32_t{data[0]} << 8);
  const auto whole = Run(data + 2, size - 2, mode, seed, false);
  const auto split = Run(data + 2, size - 2, mode, seed, true);
  for (const auto& sample : whole) {
    if (sample.empty() || sample.size() > kLongestFrame) abort();
  }
  if (whole != split) abort();
  return 0;
}
