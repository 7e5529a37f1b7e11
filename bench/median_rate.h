// Throughput of a benchmark step: the median of five timed runs, in GB/s.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <vector>

// run() does the work once over `bytes` bytes and returns a count that keeps it observable.
inline double MedianGBps(size_t bytes, const std::function<size_t()>& run) {
  std::vector<double> rates;
  size_t sink = 0;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    sink += run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    rates.push_back(bytes / took.count() / 1e9);
  }
  if (sink == 1) std::printf(" ");  // keeps the work observable
  std::sort(rates.begin(), rates.end());
  return rates[2];
}
