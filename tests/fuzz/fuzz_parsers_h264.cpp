// Feeds the H.264 parser bytes in piece sizes chosen by the input: every sample must be a
// well-formed list of length-prefixed NAL units, and the samples must not depend on the
// piece sizes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "parsers/h264_parser.h"
#include "tests/fuzz/push_pieces.h"
#include "tests/parsers/fakes.h"

namespace {

void CheckNalList(const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 4) abort();
    const uint32_t n = (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
                       bytes[at + 3];
    at += 4;
    if (n == 0 || n > bytes.size() - at) abort();
    at += n;
  }
}

std::vector<std::vector<uint8_t>> Run(const uint8_t* data, size_t size, uint32_t seed, bool split) {
  parsers_test::FakeOwner owner;
  owner.settings.bKeepPS = seed & 1;
  owner.settings.bKeepAUDelimiter = 1;
  {
    CMP4StreamParserH264 parser(&owner);
    parser.SetInputLimit(1 << 22);
    fuzzsupport::PushInPieces(data, size, seed, split, [&](const uint8_t* piece, size_t n) {
      parser.PushData(piece, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0);
    });
    parser.EndOfStream();
  }
  std::vector<std::vector<uint8_t>> samples;
  for (const auto& sample : owner.samples) samples.push_back(parsers_test::SampleBytes(*sample));
  return samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t seed = data[0] | (uint32_t{data[1]} << 8);
  const auto whole = Run(data + 2, size - 2, seed, false);
  const auto split = Run(data + 2, size - 2, seed, true);
  for (const auto& sample : whole) CheckNalList(sample);
  if (whole != split) abort();
  return 0;
}
