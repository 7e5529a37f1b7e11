// Feeds the AC-3 parser (first byte even) or the MPEG audio parser (odd) arbitrary bytes in
// piece sizes chosen by the input: samples are never empty nor longer than a sample can be,
// and they are the same whatever the piece sizes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "parsers/ac3/parser.h"
#include "parsers/mpeg_audio/parser.h"
#include "tests/fuzz/push_pieces.h"
#include "tests/parsers/fakes.h"

namespace {

constexpr size_t kLongestAc3Sample = 64 * 4096;
constexpr size_t kLongestMpegAudioFrame = 8192;

std::vector<std::vector<uint8_t>> Run(const uint8_t* data, size_t size, bool ac3, uint32_t seed, bool split) {
  parsers_test::FakeOwner owner;
  {
    std::unique_ptr<CMP4StreamParserBase> parser;
    if (ac3) {
      parser = std::make_unique<CMP4StreamParserAC3>(&owner);
    } else {
      parser = std::make_unique<CMP4StreamParserMP3>(&owner);
    }
    fuzzsupport::PushInPieces(data, size, seed, split, [&](const uint8_t* piece, size_t n) {
      parser->PushData(piece, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0);
    });
    parser->EndOfStream();
  }
  std::vector<std::vector<uint8_t>> samples;
  for (const auto& sample : owner.samples) samples.push_back(parsers_test::SampleBytes(*sample));
  return samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool ac3 = (data[0] & 1) == 0;
  const uint32_t seed = data[1] | (uint32_t{data[0]} << 8);
  const auto whole = Run(data + 2, size - 2, ac3, seed, false);
  const auto split = Run(data + 2, size - 2, ac3, seed, true);
  for (const auto& sample : whole) {
    if (sample.empty() || sample.size() > (ac3 ? kLongestAc3Sample : kLongestMpegAudioFrame)) abort();
  }
  if (whole != split) abort();
  return 0;
}
