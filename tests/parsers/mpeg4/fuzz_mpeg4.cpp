// Feeds the MPEG-4 visual parser the input whole and in pieces chosen by it: the samples,
// their times and flags must not depend on the piece sizes, and together the samples hold
// every byte from the stream's description on. Cutting the headers out (as for iPod players)
// must run to the end as well.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "parsers/mpeg4/parser.h"
#include "tests/fuzz/push_pieces.h"
#include "tests/parsers/mpeg4/stripping_owner.h"

namespace {

using Outcome = std::vector<std::tuple<std::vector<uint8_t>, int64_t, int64_t, uint32_t, uint8_t>>;

Outcome Run(const uint8_t* data, size_t size, uint32_t seed, bool split, bool strip) {
  mpeg4test::StrippingOwner owner;
  owner.forIpod = strip;
  {
    CMP4StreamParserMPEG4 parser(&owner);
    parser.SetInputLimit(1 << 22);
    fuzzsupport::PushInPieces(data, size, seed, split, [&](const uint8_t* piece, size_t n) {
      parser.PushData(piece, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0);
    });
    parser.EndOfStream();
  }
  Outcome out;
  for (const auto& s : owner.samples) {
    out.emplace_back(parsers_test::SampleBytes(*s), s->start, s->stop, s->pictureType, s->sync);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  const uint32_t seed = uint32_t{data[0]} | uint32_t{data[1]} << 8;
  const Outcome whole = Run(data, size, seed, false, false);
  if (Run(data, size, seed, true, false) != whole) abort();
  // The samples are a tail of the input.
  std::vector<uint8_t> joined;
  for (const auto& s : whole) joined.insert(joined.end(), std::get<0>(s).begin(), std::get<0>(s).end());
  if (joined.size() > size || !std::equal(joined.begin(), joined.end(), data + (size - joined.size()))) abort();
  if (Run(data, size, seed, true, true) != Run(data, size, seed, false, true)) abort();
  return 0;
}
