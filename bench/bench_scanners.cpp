// Throughput of the sync scanners' FindNextSync walks against memchr for an absent byte and
// against a per-byte IsSync loop, on random bytes with emulation prevention and a start code
// every 64 KiB. Prints GB/s (median of 5 runs) and the ratios the scanners must reach.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "bench/median_rate.h"
#include "spl/ac3/ac3_scanner.h"
#include "spl/sync_scanners.h"

namespace {

std::vector<uint8_t> MakeBuffer(size_t size) {
  std::mt19937_64 rng(42);
  std::vector<uint8_t> buf(size);
  uint32_t zeros = 0;
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = static_cast<uint8_t>(rng());
    if (b == 0xB7) b = 0xB6;  // memchr searches for a byte that never occurs
    if (zeros >= 2 && b <= 3) b = 3;  // emulation prevention
    buf[i] = b;
    zeros = b == 0 ? zeros + 1 : 0;
  }
  for (size_t i = 0; i + 4 <= size; i += 65536) {
    buf[i] = 0, buf[i + 1] = 0, buf[i + 2] = 1, buf[i + 3] = 0x65;
  }
  return buf;
}

size_t ScanAll(SPL::BaseParserSimple& s, const std::vector<uint8_t>& buf) {
  s.SetData(buf.data(), static_cast<uint32_t>(buf.size()));
  size_t found = 0;
  while (s.FindNextSync() != nullptr) ++found;
  return found;
}

size_t PerByte(const SPL::BaseParserSimple& s, const std::vector<uint8_t>& buf) {
  size_t found = 0;
  const uint8_t* last = buf.data() + buf.size() - s.SyncLength();
  for (const uint8_t* p = buf.data(); p <= last; ++p) found += s.IsSync(p);
  return found;
}

void Run(size_t size) {
  const std::vector<uint8_t> buf = MakeBuffer(size);
  const double memchrRate = MedianGBps(size, [&] {
    return static_cast<size_t>(std::memchr(buf.data(), 0xB7, buf.size()) != nullptr);
  });
  std::printf("buffer %zu MiB: memchr %.2f GB/s\n", size >> 20, memchrRate);
  SPL_H264::H264Parser h264;
  SPL_VES::VESParser ves;
  SPL_MPEG4::MPEG4Parser mpeg4(4);
  SPL_H263::H263Parser h263;
  SPL_AES::AESParser aes;
  SPL_AC3::AC3Parser ac3;  // 0B 77 and 77 0B in one search
  struct Entry {
    const char* name;
    SPL::BaseParserSimple* scanner;
    bool memchrTarget;  // must reach half of memchr's rate
  };
  const Entry entries[] = {{"H.264", &h264, true}, {"MPEG-1/2", &ves, true}, {"MPEG-4", &mpeg4, true},
                           {"H.263", &h263, false}, {"MPEG audio", &aes, true},  {"AC-3", &ac3, true}};
  for (const Entry& e : entries) {
    const double fast = MedianGBps(size, [&] { return ScanAll(*e.scanner, buf); });
    const double slow = MedianGBps(size, [&] { return PerByte(*e.scanner, buf); });
    std::printf("  %-10s %6.2f GB/s  per-byte %5.2f GB/s  x%.1f (>= 4)  %3.0f%% of memchr%s\n", e.name, fast,
                slow, fast / slow, 100 * fast / memchrRate, e.memchrTarget ? " (>= 50%)" : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  Run(mib << 20);
  Run(size_t{1} << 20);
  return 0;
}
