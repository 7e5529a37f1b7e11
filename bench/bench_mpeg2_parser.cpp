// Throughput of the MPEG-1/2 video parser by push size, against a plain memchr start-code
// scan over the same bytes in the same run. Stream: the open-GOP B-frame fixture repeated to
// 128 MiB. Every parser case reports its rate as a percentage of the baseline
// ("pct_of_baseline"), from the fastest of its iterations as the baseline's is.
//
//   build/bench_mpeg2_parser [fixture.m2v] [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/parser_bench.h"
#include "parsers/mpeg2/parser.h"
#include "tests/parsers/fakes.h"

namespace {

constexpr size_t kStreamBytes = size_t{128} << 20;
constexpr int kIterations = 3;
constexpr int kBaselineIterations = 10;

// The owner keeps up to 64 samples before dropping them, as a muxer holds an interleaving
// window.
void ParserPushes(benchmark::State& state, parserbench::Stream* stream, size_t piece) {
  const std::vector<uint8_t>& bytes = stream->bytes;
  const double rate = parserbench::RunTimed(state, bytes.size(), [&] {
    parsers_test::FakeOwner owner;
    CMP4StreamParserMPEG2 parser(&owner);
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const uint32_t n = static_cast<uint32_t>(std::min(piece, bytes.size() - at));
      parser.PushData(bytes.data() + at, n, kMissingTime, kMissingTime, 0);
      if (owner.samples.size() > 64) owner.samples.clear();
    }
    parser.EndOfStream();
  });
  state.counters["best_MiBps"] = rate;
  if (stream->baselineMiBps > 0) state.counters["pct_of_baseline"] = 100 * rate / stream->baselineMiBps;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* fixture = argc > 1 ? argv[1] : "tests/fixtures/mpeg2_bframes.m2v";
  const std::vector<uint8_t> bytes = parserbench::ReadFile(fixture);
  if (bytes.empty()) {
    std::fprintf(stderr, "cannot read %s\n", fixture);
    return 1;
  }
  parserbench::Stream stream{"bframes", parserbench::Repeated(bytes, kStreamBytes)};
  parserbench::RegisterBaseline(&stream, kBaselineIterations);
  struct Case {
    const char* name;
    size_t piece;
  };
  for (const Case& c : {Case{"1MiB", size_t{1} << 20}, Case{"64KiB", size_t{1} << 16}, Case{"4KiB", 4096},
                        Case{"188B", 188}}) {
    benchmark::RegisterBenchmark((std::string("bframes/parser_push_") + c.name).c_str(), ParserPushes, &stream,
                                 c.piece)
        ->Iterations(kIterations)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
