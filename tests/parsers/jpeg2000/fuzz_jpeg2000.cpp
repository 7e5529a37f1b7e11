// Feeds a JPEG 2000 parser (raw codestreams or JP2 files, by the first byte) arbitrary bytes
// in piece sizes chosen by the input: the run must end with the input drained, never hold
// more than it was given, hand over no more bytes than it was given, and give the same
// samples and times whatever the piece sizes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "parsers/jpeg2000/parser_jpeg2000.h"
#include "parsers/jpeg2000/parser_mjp2.h"
#include "tests/fuzz/push_pieces.h"
#include "tests/parsers/fakes.h"

namespace {

using Sample = std::pair<std::vector<uint8_t>, int64_t>;

template <class Parser>
std::vector<Sample> Run(const uint8_t* data, size_t size, uint32_t seed, bool split) {
  parsers_test::FakeOwner owner;
  {
    Parser parser(&owner, 0);
    size_t pushed = 0;
    fuzzsupport::PushInPieces(data, size, seed, split, [&](const uint8_t* piece, size_t n) {
      parser.PushData(piece, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0);
      pushed += n;
      if (parser.BufferedBytes() > pushed) abort();
    });
    parser.EndOfStream();
    if (parser.BufferedBytes() != 0) abort();
  }
  std::vector<Sample> samples;
  size_t total = 0;
  for (const auto& sample : owner.samples) {
    samples.emplace_back(parsers_test::SampleBytes(*sample), sample->start);
    total += samples.back().first.size();
    if (samples.back().first.empty() || sample->sync != 1) abort();
  }
  if (total > size) abort();
  return samples;
}

template <class Parser>
void Compare(const uint8_t* data, size_t size, uint32_t seed) {
  if (Run<Parser>(data, size, seed, false) != Run<Parser>(data, size, seed, true)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const uint32_t seed = data[1] | (uint32_t{data[0]} << 8);
  if (data[0] & 1) {
    Compare<CMP4StreamParserMJP2>(data + 2, size - 2, seed);
  } else {
    Compare<CMP4StreamParserJPEG2000>(data + 2, size - 2, seed);
  }
  return 0;
}
