// Throughput of the MPEG-4 visual and H.263 parsers against a memchr walk over the same
// bytes in the same pushes (each push scanned for 01 bytes, as a start-code search must at
// least do), in one run. The streams (their first 64 MiB) are the files given (an MPEG-4 and
// an H.263 stream), else the 60 s MPEG-4 stream of bench/make-stream.sh and the committed
// fixtures repeated; run it from the source tree. Prints GB/s (median of 5 runs) per push size
// and the share of the memchr rate the parsers must reach: 40 % from 4 KiB on, 20 % at 188 B.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/median_rate.h"
#include "parsers/h263/parser.h"
#include "parsers/mpeg4/parser.h"
#include "tests/parsers/fakes.h"

namespace {

constexpr size_t kStreamBytes = size_t{64} << 20;

// Drops every sample at once, as a buffer that writes it out would.
class DiscardingOwner : public parsers_test::FakeOwner {
 public:
  int32_t AddSample(CMP4BufferedSample* sample) override {
    delete sample;
    ++count;
    return 0;
  }
  size_t count = 0;
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Repeated(const std::vector<uint8_t>& unit, size_t size) {
  std::vector<uint8_t> out;
  while (!unit.empty() && out.size() < size) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

size_t MemchrWalk(const std::vector<uint8_t>& stream, size_t piece) {
  size_t found = 0;
  for (size_t at = 0; at < stream.size(); at += piece) {
    const uint8_t* p = stream.data() + at;
    const uint8_t* end = stream.data() + std::min(stream.size(), at + piece);
    while ((p = static_cast<const uint8_t*>(std::memchr(p, 1, static_cast<size_t>(end - p)))) != nullptr) {
      ++found;
      ++p;
    }
  }
  return found;
}

template <typename MakeParser>
size_t ParseInPieces(const std::vector<uint8_t>& stream, size_t piece, MakeParser make) {
  DiscardingOwner owner;
  auto parser = make(&owner);
  for (size_t at = 0; at < stream.size(); at += piece) {
    const uint32_t n = static_cast<uint32_t>(std::min(piece, stream.size() - at));
    parser->PushData(stream.data() + at, n, kMissingTime, kMissingTime, 0);
  }
  parser->EndOfStream();
  return owner.count;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string fixtures = "tests/fixtures/";  // run from the source tree
  // The 1080p stream of bench/make-stream.sh when it is there: small pictures weigh the costs
  // per VOP more than a real stream does.
  std::vector<uint8_t> mpeg4 = ReadFile(argc > 1 ? argv[1] : "build/bench/stream_60s.m4v");
  if (mpeg4.empty()) mpeg4 = Repeated(ReadFile(fixtures + "mpeg4_bframes.m4v"), kStreamBytes);
  if (mpeg4.size() > kStreamBytes) mpeg4.resize(kStreamBytes);
  const std::vector<uint8_t> h263 =
      argc > 2 ? ReadFile(argv[2]) : Repeated(ReadFile(fixtures + "h263_qcif.h263"), kStreamBytes);
  if (mpeg4.empty() || h263.empty()) {
    std::fprintf(stderr, "no input streams\n");
    return 2;
  }
  bool met = true;
  for (size_t piece : {size_t{188}, size_t{4096}, size_t{65536}, size_t{1} << 20}) {
    const double target = piece < 4096 ? 0.2 : 0.4;
    std::printf("pushes of %zu bytes:\n", piece);
    struct Entry {
      const char* name;
      const std::vector<uint8_t>* stream;
      std::function<size_t()> parse;
    } entries[] = {
        {"MPEG-4", &mpeg4,
         [&] {
           return ParseInPieces(mpeg4, piece,
                                [](CParserCallBack* o) { return std::make_unique<CMP4StreamParserMPEG4>(o); });
         }},
        {"H.263", &h263,
         [&] {
           return ParseInPieces(h263, piece, [](CParserCallBack* o) {
             return std::make_unique<CMP4StreamParserVH263>(o, 30000.0 / 1001, false);
           });
         }},
    };
    for (const Entry& e : entries) {
      const double baseline = MedianGBps(e.stream->size(), [&] { return MemchrWalk(*e.stream, piece); });
      const double rate = MedianGBps(e.stream->size(), e.parse);
      const double share = rate / baseline;
      met = met && share >= target;
      std::printf("  %-7s %6.2f GB/s  memchr %6.2f GB/s  %3.0f%% (>= %.0f%%)\n", e.name, rate, baseline, 100 * share,
                  100 * target);
    }
  }
  return met ? 0 : 1;
}
