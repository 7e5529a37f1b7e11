// Shared parts of the parser benchmarks: streams read from fixtures or repeated to size, the
// best-of-iterations timing, and the memchr start-code scan every parser case is measured
// against in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace parserbench {

struct Stream {
  std::string name;
  std::vector<uint8_t> bytes;
  double baselineMiBps = 0;  // set by the stream's baseline case, which runs first
};

inline std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> Repeated(const std::vector<uint8_t>& fixture, size_t total) {
  std::vector<uint8_t> out;
  out.reserve(total + fixture.size());
  while (out.size() < total) out.insert(out.end(), fixture.begin(), fixture.end());
  return out;
}

// Runs `body` once per iteration and returns the rate of the fastest iteration.
template <typename Body>
double RunTimed(benchmark::State& state, size_t bytes, Body body) {
  double best = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    body();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    best = std::max(best, bytes / 1048576.0 / seconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  return best;
}

inline void MemchrBaseline(benchmark::State& state, Stream* stream) {
  const std::vector<uint8_t>& bytes = stream->bytes;
  size_t found = 0;
  stream->baselineMiBps = RunTimed(state, bytes.size(), [&] {
    found = 0;
    const uint8_t* p = bytes.data();
    const uint8_t* end = p + bytes.size();
    while (p < end) {
      const void* hit = std::memchr(p, 1, static_cast<size_t>(end - p));
      if (!hit) break;
      const uint8_t* one = static_cast<const uint8_t*>(hit);
      if (one - bytes.data() >= 2 && one[-1] == 0 && one[-2] == 0) ++found;
      p = one + 1;
    }
    benchmark::DoNotOptimize(found);
  });
  state.counters["start_codes"] = static_cast<double>(found);
  state.counters["best_MiBps"] = stream->baselineMiBps;
}

// Registers the stream's baseline; it must run before the stream's parser cases.
inline void RegisterBaseline(Stream* stream, int iterations) {
  benchmark::RegisterBenchmark((stream->name + "/memchr_baseline").c_str(), MemchrBaseline, stream)
      ->Iterations(iterations)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace parserbench
