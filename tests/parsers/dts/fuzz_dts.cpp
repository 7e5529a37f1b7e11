// Feeds the DTS core or DTS-HD parser bytes in piece sizes chosen by the input: the run must
// end with the input drained, held input bounded, and the same samples whatever the pieces.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "parsers/dts/parser.h"
#include "parsers/framework/media_time.h"
#include "tests/fuzz/push_pieces.h"
#include "tests/parsers/fakes.h"

namespace {

// A core frame of the largest FSIZE in the 14-bit packing, or a DTS-HD frame of a core and
// four substreams of the largest size.
constexpr size_t kLongestFrame = 18725 + 4 * (1u << 20);

template <class Parser>
std::vector<std::vector<uint8_t>> Run(const uint8_t* data, size_t size, uint32_t seed, bool split) {
  parsers_test::FakeOwner owner;
  {
    Parser parser(&owner);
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

template <class Parser>
void Compare(const uint8_t* data, size_t size, uint32_t seed) {
  const auto whole = Run<Parser>(data, size, seed, false);
  const auto split = Run<Parser>(data, size, seed, true);
  for (const auto& sample : whole) {
    if (sample.empty() || sample.size() > size) abort();
  }
  if (whole != split) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t seed = data[1] | (uint32_t{data[0]} << 8);
  if (data[0] & 1) {
    Compare<CMP4StreamParserDTSHD>(data + 2, size - 2, seed);
  } else {
    Compare<CMP4StreamParserDTS>(data + 2, size - 2, seed);
  }
  return 0;
}
