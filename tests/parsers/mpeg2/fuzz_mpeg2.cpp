// Feeds the MPEG-1/2 video parser bytes in piece sizes chosen by the input: the samples, their
// times and the group sizes must not depend on the piece sizes, every sample must hold a
// picture header, and no byte may be in two samples.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "parsers/mpeg2/parser.h"
#include "tests/fuzz/push_pieces.h"
#include "tests/parsers/fakes.h"

namespace {

// Parses the same bytes twice, once with splitting off and once with it on, and aborts when the
// two outcomes differ. The first two input bytes form the seed for the piece sizes and the rest is
// the stream. Run collects group sizes while the parser lives, then checks the owner's samples one
// by one after it is gone.
struct Outcome {
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<std::tuple<int64_t, int64_t, uint32_t, uint8_t>> attributes;
  std::vector<uint32_t> groups;
  uint64_t pictures = 0;
  bool operator==(const Outcome& o) const {
    return bytes == o.bytes && attributes == o.attributes && groups == o.groups && pictures == o.pictures;
  }
};

Outcome Run(const uint8_t* data, size_t size, uint32_t seed, bool split) {
  parsers_test::FakeOwner owner;
  Outcome out;
  {
    CMP4StreamParserMPEG2 parser(&owner);
    parser.SetInputLimit(1 << 22);
    auto takeGroups = [&] {
      // A peeked 0 means that no group is pending. The queue is emptied after each push and again
      // after EndOfStream, which can complete the last group.
      for (uint32_t n = parser.PeekPendingEntry(); n != 0; n = parser.PeekPendingEntry()) {
        out.groups.push_back(n);
        parser.PopPendingEntry();
      }
    };
    fuzzsupport::PushInPieces(data, size, seed, split, [&](const uint8_t* piece, size_t n) {
      parser.PushData(piece, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0);
      takeGroups();
    });
    parser.EndOfStream();
    takeGroups();
    // Read here because the parser ends with this block, while the owner and its samples live on.
    out.pictures = parser.GetPictureCounter();
  }
  size_t total = 0;
  for (const auto& sample : owner.samples) {
    out.bytes.push_back(parsers_test::SampleBytes(*sample));
    const std::vector<uint8_t>& b = out.bytes.back();
    static constexpr uint8_t kPictureStartCode[] = {0, 0, 1, 0};
    if (std::search(b.begin(), b.end(), kPictureStartCode, kPictureStartCode + 4) == b.end()) abort();
    total += b.size();
    const auto& picture = static_cast<const CMP4BufferedSampleEx&>(*sample);
    if (picture.stop <= picture.start) abort();
    out.attributes.emplace_back(picture.start, picture.stop, picture.pictureType, picture.sync);
  }
  // Fewer bytes than the input are fine, since some may belong to no sample; more would mean that
  // bytes were handed over twice.
  if (total > size || out.pictures != owner.samples.size()) abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t seed = data[0] | (uint32_t{data[1]} << 8);
  const Outcome whole = Run(data + 2, size - 2, seed, false);
  const Outcome split = Run(data + 2, size - 2, seed, true);
  if (!(whole == split)) abort();
  return 0;
}
