// Feeds the H.264 parser bytes in piece sizes chosen by the input: every sample must be a
// well-formed list of length-prefixed NAL units, and the samples must not depend on the
// piece sizes. Large pieces are read where they lie, so the split run is repeated with every
// piece cut into parts too small for that (its time mark on the first part): samples and
// times must match, which checks that marks reach the same samples either way. A third run
// reads every other piece into the parser's write area, as a file input is read: the same
// samples and times again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "parsers/h264/parser.h"
#include "tests/fuzz/push_pieces.h"
#include "tests/parsers/fakes.h"

namespace {

// Pieces below this size are copied into the parser's input.
constexpr size_t kCopiedPiece = 1000;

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

enum class Pushes { kWhole, kSplit, kSplitCopied, kSplitIntoInput };

struct Outcome {
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<std::tuple<int64_t, int64_t, int64_t, int64_t>> times;  // start, stop, parser time, duration
};

Outcome Run(const uint8_t* data, size_t size, uint32_t seed, Pushes pushes) {
  parsers_test::FakeOwner owner;
  owner.settings.bKeepPS = seed & 1;
  owner.settings.bKeepAUDelimiter = 1;
  {
    CMP4StreamParserH264 parser(&owner);
    parser.SetInputLimit(1 << 22);
    int64_t mark = 0;
    size_t count = 0;
    auto push = [&](const uint8_t* piece, size_t n, int64_t start) {
      parser.PushData(piece, static_cast<uint32_t>(n), start, kMissingTime, 0);
    };
    fuzzsupport::PushInPieces(data, size, seed, pushes != Pushes::kWhole, [&](const uint8_t* piece, size_t n) {
      mark += 400000;
      if (pushes == Pushes::kSplitIntoInput && count++ % 2 == 0) {
        uint8_t* area = parser.GetWriteArea(static_cast<uint32_t>(n));
        if (!area) abort();
        std::copy(piece, piece + n, area);
        return push(area, n, mark);
      }
      if (pushes == Pushes::kSplitIntoInput) return push(piece, n, mark);
      if (pushes != Pushes::kSplitCopied) return push(piece, n, pushes == Pushes::kSplit ? mark : kMissingTime);
      for (size_t at = 0; at < n; at += kCopiedPiece) {
        push(piece + at, n - at < kCopiedPiece ? n - at : kCopiedPiece, at == 0 ? mark : kMissingTime);
      }
    });
    parser.EndOfStream();
  }
  Outcome out;
  for (const auto& sample : owner.samples) {
    out.bytes.push_back(parsers_test::SampleBytes(*sample));
    const auto& picture = static_cast<const CMP4BufferedSampleEx&>(*sample);
    out.times.emplace_back(picture.start, picture.stop, picture.parserTime, picture.parserDuration);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t seed = data[0] | (uint32_t{data[1]} << 8);
  const Outcome whole = Run(data + 2, size - 2, seed, Pushes::kWhole);
  const Outcome split = Run(data + 2, size - 2, seed, Pushes::kSplit);
  for (const auto& sample : whole.bytes) CheckNalList(sample);
  if (whole.bytes != split.bytes) abort();
  const Outcome copied = Run(data + 2, size - 2, seed, Pushes::kSplitCopied);
  if (split.bytes != copied.bytes || split.times != copied.times) abort();
  const Outcome intoInput = Run(data + 2, size - 2, seed, Pushes::kSplitIntoInput);
  if (split.bytes != intoInput.bytes || split.times != intoInput.times) abort();
  return 0;
}
