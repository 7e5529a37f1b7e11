// Throughput of the H.264 parser by push size, against a plain memchr start-code scan over
// the same bytes. Streams: synthetic 1080p-sized pictures of about 0.5 MB, and the B-pyramid
// fixture repeated.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "parsers/h264_parser.h"
#include "tests/parsers/fakes.h"

namespace {

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
  std::mt19937 random(1);
  std::vector<uint8_t> filler(pictureSize);
  for (uint8_t& b : filler) b = static_cast<uint8_t>(random() | 0x10);
  while (out.size() < total) {
    out.insert(out.end(), fixture.begin() + idr, fixture.begin() + idr + 64);
    out.insert(out.end(), filler.begin(), filler.end());
  }
  return out;
}

std::vector<uint8_t> Repeated(const std::vector<uint8_t>& fixture, size_t total) {
  std::vector<uint8_t> out;
  while (out.size() < total) out.insert(out.end(), fixture.begin(), fixture.end());
  return out;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The best of a few runs, so that a busy machine disturbs the ratios less.
template <typename Run>
double BestMiBps(size_t bytes, Run run) {
  double best = 0;
  for (int i = 0; i < 3; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    run();
    best = std::max(best, bytes / 1048576.0 / Seconds(begin));
  }
  return best;
}

double BaselineMiBps(const std::vector<uint8_t>& bytes) {
  size_t found = 0;
  const double rate = BestMiBps(bytes.size(), [&] {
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
  });
  std::printf("  (baseline found %zu start codes)\n", found);
  return rate;
}

double ParserMiBps(const std::vector<uint8_t>& bytes, size_t piece, size_t limit) {
  const size_t total = std::min(limit, bytes.size());
  return BestMiBps(total, [&] {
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
}

void Report(const char* name, const std::vector<uint8_t>& bytes) {
  std::printf("%s: %.0f MiB\n", name, bytes.size() / 1048576.0);
  const double baseline = BaselineMiBps(bytes);
  std::printf("  memchr baseline      %9.1f MiB/s\n", baseline);
  struct Case {
    size_t piece;
    size_t limit;
  };
  for (const Case& c : {Case{1 << 20, SIZE_MAX}, Case{1 << 16, SIZE_MAX}, Case{4096, SIZE_MAX}, Case{188, SIZE_MAX},
                        Case{1, size_t{32} << 20}}) {
    const double rate = ParserMiBps(bytes, c.piece, c.limit);
    std::printf("  pushes of %7zu B   %9.1f MiB/s  (%5.1f%% of baseline)\n", c.piece, rate, 100 * rate / baseline);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The B-pyramid fixture, by default as seen from the source tree.
  const char* fixture = argc > 1 ? argv[1] : "tests/fixtures/h264_bframes.264";
  const std::vector<uint8_t> pyramid = ReadFile(fixture);
  if (pyramid.empty()) {
    std::fprintf(stderr, "cannot read %s\n", fixture);
    return 1;
  }
  const size_t total = size_t{256} << 20;
  Report("1080p-sized pictures of 0.5 MB", LargePictures(pyramid, 512 * 1024, total));
  Report("B-pyramid fixture repeated", Repeated(pyramid, total));
  return 0;
}
