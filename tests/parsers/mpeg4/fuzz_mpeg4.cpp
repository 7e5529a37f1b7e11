// Feeds the MPEG-4 visual parser the input whole and in pieces chosen by it: the samples,
// their times and flags must not depend on the piece sizes, and together the samples hold
// every byte from the stream's description on. Cutting the headers out (as for iPod players)
// must run to the end as well.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "parsers/mpeg4/parser.h"
#include "tests/parsers/mpeg4/stripping_owner.h"
#include "tests/parsers/sample_outcome.h"

namespace {

using parsers_test::SampleOutcome;

SampleOutcome Run(const uint8_t* data, size_t size, uint32_t seed, bool split, bool strip) {
  mpeg4test::StrippingOwner owner;
  owner.forIpod = strip;
  {
    CMP4StreamParserMPEG4 parser(&owner);
    parsers_test::PushAndEnd(parser, data, size, seed, split);
  }
  return parsers_test::OutcomeOf(owner);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  const uint32_t seed = uint32_t{data[0]} | uint32_t{data[1]} << 8;
  const SampleOutcome whole = Run(data, size, seed, false, false);
  if (Run(data, size, seed, true, false) != whole) abort();
  // The samples are a tail of the input.
  if (!parsers_test::SamplesEndInput(whole, data, size)) abort();
  if (Run(data, size, seed, true, true) != Run(data, size, seed, false, true)) abort();
  return 0;
}
