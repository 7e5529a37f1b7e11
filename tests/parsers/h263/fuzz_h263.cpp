// Feeds the H.263 parser the input whole and in pieces chosen by it: the samples and their
// times must not depend on the piece sizes, and together they are a tail of the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "parsers/h263/parser.h"
#include "tests/parsers/sample_outcome.h"

namespace {

using parsers_test::SampleOutcome;

SampleOutcome Run(const uint8_t* data, size_t size, uint32_t seed, bool split) {
  parsers_test::FakeOwner owner;
  {
    CMP4StreamParserVH263 parser(&owner, (seed & 3) == 0 ? 0.0 : 15.0, (seed & 4) != 0);
    parsers_test::PushAndEnd(parser, data, size, seed, split);
  }
  return parsers_test::OutcomeOf(owner);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const uint32_t seed = uint32_t{data[0]} | uint32_t{data[1]} << 8;
  const SampleOutcome whole = Run(data, size, seed, false);
  if (Run(data, size, seed, true) != whole) abort();
  if (!parsers_test::SamplesEndInput(whole, data, size)) abort();
  return 0;
}
