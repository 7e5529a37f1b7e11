// The start-code search against a byte-by-byte reading of the same windows: dense start codes,
// escapes and zero runs at every alignment of the block scan, windows that begin far into the
// stream, floors and resumed searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "parsers/h264/start_code.h"

namespace {

struct Found {
  uint64_t position;
  uint8_t length;
  bool operator==(const Found& other) const { return position == other.position && length == other.length; }
};

// Every start code whose 01 byte lies at or after max(floor + 2, from), the plain way.
std::vector<Found> Reference(const std::vector<uint8_t>& bytes, uint64_t base, uint64_t floor, uint64_t from) {
  std::vector<Found> out;
  uint64_t first = std::max(floor + 2, from);
  for (uint64_t j = first; j < base + bytes.size(); ++j) {
    const size_t i = static_cast<size_t>(j - base);
    if (bytes[i] != 1 || bytes[i - 1] != 0 || bytes[i - 2] != 0) continue;
    const bool four = j >= floor + 3 && bytes[i - 3] == 0;
    out.push_back({j + 1 - (four ? 4 : 3), static_cast<uint8_t>(four ? 4 : 3)});
    floor = j + 1;  // the search goes on after the 01 byte, as the parser's does
  }
  return out;
}

std::vector<Found> Search(const std::vector<uint8_t>& bytes, uint64_t base, uint64_t floor, uint64_t from) {
  std::vector<Found> out;
  uint64_t scan = from;
  H264StartCode code{};
  while (FindH264StartCode(bytes.data(), base, static_cast<uint32_t>(bytes.size()), floor, &scan, &code)) {
    out.push_back({code.position, code.length});
    floor = scan;
  }
  EXPECT_GE(scan, base + bytes.size()) << "a failed search ends at the window's end";
  return out;
}

TEST(H264StartCodeSearch, MatchesAPlainReadingOfRandomWindows) {
  std::mt19937 random(7);
  // Mostly zeros and ones, so start codes, 4-byte forms, escapes and long zero runs are
  // frequent; some other bytes between them.
  const uint8_t alphabet[] = {0, 0, 0, 1, 3, 0x55, 0xFF, 0x10};
  for (int round = 0; round < 4000; ++round) {
    const size_t size = random() % 300;
    std::vector<uint8_t> bytes(size);
    const bool sparse = round % 3 == 0;  // long stretches without zeros, as in coded data
    for (uint8_t& b : bytes) b = sparse && random() % 40 != 0 ? 0x55 : alphabet[random() % sizeof alphabet];
    const uint64_t base = round % 2 == 0 ? 0 : (uint64_t{1} << 33) + random() % 1000;
    const uint64_t floor = base + (size > 0 ? random() % (size + 1) : 0);
    const uint64_t from = random() % 2 == 0 ? 0 : floor + random() % (size + 3);
    ASSERT_EQ(Search(bytes, base, floor, from), Reference(bytes, base, floor, from))
        << "round " << round << " size " << size;
  }
}

TEST(H264StartCodeSearch, StartCodesAtEveryOffsetOfALongWindow) {
  for (size_t at = 0; at + 4 <= 200; ++at) {
    for (uint8_t length : {3, 4}) {
      std::vector<uint8_t> bytes(200, 0x77);
      std::fill(bytes.begin() + at, bytes.begin() + at + length - 1, 0);
      bytes[at + length - 1] = 1;
      const std::vector<Found> found = Search(bytes, 0, 0, 0);
      ASSERT_EQ(found.size(), 1u) << at;
      EXPECT_EQ(found[0], (Found{at, length})) << at;
    }
  }
}

}  // namespace
