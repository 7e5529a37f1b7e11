// Probes AMR bytes and feeds them to the AMR parser in piece sizes chosen by the input: the
// parser holds less than a frame beyond the last push, drains on the end of the stream, cuts
// only frames of their type's size, and the same ones whatever the piece sizes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "parsers/amr/parser.h"
#include "spl/amr/amr_frames.h"
#include "tests/fuzz/push_pieces.h"
#include "tests/parsers/fakes.h"

namespace {

constexpr uint32_t kLongestFrame = 61;

std::vector<std::vector<uint8_t>> Run(const uint8_t* data, size_t size, uint32_t seed, bool split) {
  parsers_test::FakeOwner owner;
  {
    CMP4StreamParserAMR parser(&owner);
    fuzzsupport::PushInPieces(data, size, seed, split, [&](const uint8_t* piece, size_t n) {
      parser.PushData(piece, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0);
      if (parser.BufferedBytes() >= kLongestFrame + n) abort();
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
  const uint32_t seed = data[1] | (uint32_t{data[0]} << 8);
  data += 2;
  size -= 2;
  SPL_AMR::AmrProbeResult probe;
  const bool strict = seed & 1;
  if (SPL_AMR::ProbeAmr(probe, data, static_cast<uint32_t>(size), strict) && probe.probedLength > size) abort();
  const SPL_AMR::Magic magic = SPL_AMR::MatchMagic(data, static_cast<uint32_t>(size));
  const bool wide = magic.match == SPL_AMR::MagicMatch::kWideBand;
  const auto whole = Run(data, size, seed, false);
  const auto split = Run(data, size, seed, true);
  for (const auto& sample : whole) {
    if (sample.empty() || sample.size() != SPL_AMR::FrameSize(SPL_AMR::FrameType(sample[0]), wide)) abort();
  }
  if (whole != split) abort();
  return 0;
}
