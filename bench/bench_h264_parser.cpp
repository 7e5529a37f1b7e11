// Throughput of the H.264 parser by push size, against a plain memchr start-code scan over
// the same bytes in the same run. Streams: synthetic 1080p-sized pictures of about 0.5 MB,
// and the B-pyramid fixture repeated, 256 MiB each.
//
// Each stream's baseline runs first; every parser case reports its rate as a percentage of
// that baseline ("pct_of_baseline"), from the fastest of its iterations as the baseline's is,
// so that a busy machine disturbs the ratios less. The 1-byte case of the second stream also
// reports the large-picture rate over the small-picture one ("large_over_small_1B").
//
//   build/bench_h264_parser [fixture.264] [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/parser_bench.h"
#include "parsers/h264/parser.h"
#include "tests/parsers/fakes.h"

namespace {

constexpr size_t kStreamBytes = size_t{256} << 20;
constexpr size_t kOneBytePushLimit = size_t{32} << 20;  // 1-byte pushes run over the first 32 MiB
constexpr int kIterations = 3;
// The scan is fast, and its best rate is the yardstick of every case: it gets more tries.
constexpr int kBaselineIterations = 10;

using parserbench::ReadFile;
using parserbench::Repeated;
using parserbench::RunTimed;

struct Stream : parserbench::Stream {
  Stream(std::string name, std::vector<uint8_t> bytes) : parserbench::Stream{std::move(name), std::move(bytes)} {}
  double oneByteMiBps = 0;
};

// The fixture's parameter sets, then IDR pictures of `pictureSize` bytes: its first IDR slice
// header followed by bytes without zeros.
std::vector<uint8_t> LargePictures(const std::vector<uint8_t>& fixture, size_t pictureSize, size_t total) {
  size_t idr = 0;
  for (size_t i = 3; i + 1 < fixture.size(); ++i) {
    if (fixture[i] == 1 && fixture[i - 1] == 0 && fixture[i - 2] == 0 && (fixture[i + 1] & 0x1F) == 5) {
      idr = i - 3;
      break;
    }
  }
  std::vector<uint8_t> out(fixture.begin(), fixture.begin() + idr);
  out.reserve(total + pictureSize + 64);
  std::mt19937 random(1);
  std::vector<uint8_t> filler(pictureSize);
  for (uint8_t& b : filler) b = static_cast<uint8_t>(random() | 0x10);
  while (out.size() < total) {
    out.insert(out.end(), fixture.begin() + idr, fixture.begin() + idr + 64);
    out.insert(out.end(), filler.begin(), filler.end());
  }
  return out;
}

// The owner keeps up to 64 samples before dropping them, as a muxer holds an interleaving
// window.
void ParserPushes(benchmark::State& state, Stream* stream, size_t piece, size_t limit, const Stream* largePictures) {
  const std::vector<uint8_t>& bytes = stream->bytes;
  const size_t total = std::min(limit, bytes.size());
  const double rate = RunTimed(state, total, [&] {
    parsers_test::FakeOwner owner;
    owner.settings.bKeepPS = 1;
    CMP4StreamParserH264 parser(&owner);
    for (size_t at = 0; at < total; at += piece) {
      const uint32_t n = static_cast<uint32_t>(std::min(piece, total - at));
      parser.PushData(bytes.data() + at, n, kMissingTime, kMissingTime, 0);
      if (owner.samples.size() > 64) owner.samples.clear();
    }
    parser.EndOfStream();
  });
  state.counters["best_MiBps"] = rate;
  if (stream->baselineMiBps > 0) state.counters["pct_of_baseline"] = 100 * rate / stream->baselineMiBps;
  if (piece != 1) return;
  stream->oneByteMiBps = rate;
  if (largePictures && largePictures->oneByteMiBps > 0) {
    state.counters["large_over_small_1B"] = largePictures->oneByteMiBps / rate;
  }
}

void Register(Stream& stream, const Stream* largePictures) {
  parserbench::RegisterBaseline(&stream, kBaselineIterations);
  struct Case {
    const char* name;
    size_t piece;
    size_t limit;
  };
  for (const Case& c : {Case{"1MiB", size_t{1} << 20, SIZE_MAX}, Case{"64KiB", size_t{1} << 16, SIZE_MAX},
                        Case{"4KiB", 4096, SIZE_MAX}, Case{"188B", 188, SIZE_MAX}, Case{"1B", 1, kOneBytePushLimit}}) {
    benchmark::RegisterBenchmark((stream.name + "/parser_push_" + c.name).c_str(), ParserPushes, &stream, c.piece,
                                 c.limit, largePictures)
        ->Iterations(kIterations)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The B-pyramid fixture, by default as seen from the source tree.
  const char* fixture = argc > 1 ? argv[1] : "tests/fixtures/h264_bframes.264";
  const std::vector<uint8_t> pyramid = ReadFile(fixture);
  if (pyramid.empty()) {
    std::fprintf(stderr, "cannot read %s\n", fixture);
    return 1;
  }
  Stream large{"large_0.5MB", LargePictures(pyramid, 512 * 1024, kStreamBytes)};
  Stream small{"bpyramid", Repeated(pyramid, kStreamBytes)};
  Register(large, nullptr);
  Register(small, &large);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
