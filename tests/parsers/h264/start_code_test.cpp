// The start-code search against a byte-by-byte reading of the same windows: dense start codes,
// escapes and zero runs at every alignment of the block passes, windows that begin far into
// the stream, floors, resumed searches and windows that grow between searches. Each block
// pass runs on its own too, on buffers of exactly the searched bytes, so that a read outside
// them shows under the address sanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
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

// The same stream in two windows: its first `split` bytes (a buffer of their own), then all of
// it, the search going on where the first window's ended, as across two pushes.
std::vector<Found> SearchSplit(const std::vector<uint8_t>& bytes, size_t split) {
  const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(split));
  std::vector<Found> out;
  uint64_t floor = 0;
  uint64_t scan = 0;
  H264StartCode code{};
  for (const std::vector<uint8_t>* window : {&head, &bytes}) {
    while (FindH264StartCode(window->data(), 0, static_cast<uint32_t>(window->size()), floor, &scan, &code)) {
      out.push_back({code.position, code.length});
      floor = scan;
    }
    EXPECT_GE(scan, window->size()) << "a failed search ends at the window's end";
  }
  return out;
}

// First byte of every 00 00 01 at or after `from`.
std::vector<size_t> ThreeByteStarts(const std::vector<uint8_t>& bytes, size_t from) {
  std::vector<size_t> out;
  for (size_t i = from; i + 2 < bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) out.push_back(i);
  }
  return out;
}

using BlockPass = const uint8_t* (*)(const uint8_t**, const uint8_t*);

struct NamedPass {
  const char* name;
  BlockPass pass;
};

std::vector<NamedPass> Passes() {
  std::vector<NamedPass> passes{{"words", FindH264StartCodeInWordBlocks}};
  if (H264VectorBlocksAvailable()) passes.push_back({"vectors", FindH264StartCodeInVectorBlocks});
  return passes;
}

// Runs a pass from every start it reports to the end of `bytes` and checks it against the
// plain reading: it reports each start code in order, never one that is not there, and when it
// stops, fewer bytes than two blocks of the largest pass are left unchecked.
void CheckPass(const NamedPass& named, const std::vector<uint8_t>& bytes, const std::string& what) {
  const std::vector<size_t> starts = ThreeByteStarts(bytes, 0);
  const uint8_t* const stop = bytes.data() + bytes.size();
  const uint8_t* from = bytes.data();
  size_t next = 0;
  while (from < stop) {
    const uint8_t* before = from;
    const uint8_t* start = named.pass(&from, stop);
    if (!start) {
      ASSERT_GE(from, before) << named.name << " " << what;
      const size_t unchecked = static_cast<size_t>(from - bytes.data());
      ASSERT_TRUE(next == starts.size() || starts[next] >= unchecked) << named.name << " passed over a start code, " << what;
      ASSERT_LT(stop - from, 2 * 128) << named.name << " " << what;
      return;
    }
    ASSERT_LT(next, starts.size()) << named.name << " found one that is not there, " << what;
    ASSERT_EQ(static_cast<size_t>(start - bytes.data()), starts[next]) << named.name << " " << what;
    ++next;
    from = start + 1;
  }
}

TEST(H264StartCodeSearch, MatchesAPlainReadingOfRandomWindows) {
  std::mt19937 random(7);
  // Mostly zeros and ones, so start codes, 4-byte forms, escapes and long zero runs are
  // frequent; some other bytes between them.
  const uint8_t alphabet[] = {0, 0, 0, 1, 3, 0x55, 0xFF, 0x10};
  for (int round = 0; round < 4000; ++round) {
    const size_t size = random() % 700;
    std::vector<uint8_t> bytes(size);
    const bool sparse = round % 3 == 0;  // long stretches without zeros, as in coded data
    for (uint8_t& b : bytes) b = sparse && random() % 40 != 0 ? 0x55 : alphabet[random() % sizeof alphabet];
    const uint64_t base = round % 2 == 0 ? 0 : (uint64_t{1} << 33) + random() % 1000;
    const uint64_t floor = base + (size > 0 ? random() % (size + 1) : 0);
    const uint64_t from = random() % 2 == 0 ? 0 : floor + random() % (size + 3);
    ASSERT_EQ(Search(bytes, base, floor, from), Reference(bytes, base, floor, from))
        << "round " << round << " size " << size;
    for (const NamedPass& pass : Passes()) CheckPass(pass, bytes, "round " + std::to_string(round));
  }
}

// Byte patterns placed at every offset of a 400-byte window of filler without zeros (which
// spans several blocks of either pass), searched whole, split in two windows at every point
// around the pattern, and by each block pass alone.
TEST(H264StartCodeSearch, PatternsAtEveryOffsetAndSplit) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pattern;
  };
  const Case cases[] = {
      {"three-byte code", {0, 0, 1}},
      {"four-byte code", {0, 0, 0, 1}},
      {"long zero run before a code", {0, 0, 0, 0, 0, 0, 1}},
      {"escape", {0, 0, 3, 1}},
      {"escape after a code", {0, 0, 1, 0, 0, 3, 0, 0, 1}},
      {"two codes back to back", {0, 0, 1, 0, 0, 1}},
      {"zero then one", {0, 1, 0, 1}},  // a lane that fails the block test without a code
      {"one zero", {0x55, 0, 0x55}},
      {"trailing zeros", {0, 0}},
      {"trailing zero run", {0, 0, 0}},
  };
  constexpr size_t kSize = 400;
  for (const Case& c : cases) {
    for (size_t at = 0; at + c.pattern.size() <= kSize; ++at) {
      std::vector<uint8_t> bytes(kSize, 0x77);
      std::copy(c.pattern.begin(), c.pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
      const std::string what = std::string(c.name) + " at " + std::to_string(at);
      const std::vector<Found> expected = Reference(bytes, 0, 0, 0);
      ASSERT_EQ(Search(bytes, 0, 0, 0), expected) << what;
      for (size_t split = at > 4 ? at - 4 : 0; split <= std::min(kSize, at + c.pattern.size() + 4); ++split) {
        ASSERT_EQ(SearchSplit(bytes, split), expected) << what << ", split at " << split;
      }
      for (const NamedPass& pass : Passes()) CheckPass(pass, bytes, what);
    }
  }
}

TEST(H264StartCodeSearch, WindowsWithoutZerosOrWithoutAnythingElse) {
  for (size_t size : {0, 1, 2, 3, 64, 65, 66, 127, 128, 129, 130, 131, 1000, 4099}) {
    const std::vector<uint8_t> noZeros(size, 0x01);  // ones everywhere, none after two zeros
    EXPECT_TRUE(Search(noZeros, 0, 0, 0).empty()) << size;
    const std::vector<uint8_t> zeros(size, 0);
    EXPECT_TRUE(Search(zeros, 0, 0, 0).empty()) << size;
    for (const NamedPass& pass : Passes()) {
      CheckPass(pass, noZeros, "ones, size " + std::to_string(size));
      CheckPass(pass, zeros, "zeros, size " + std::to_string(size));
    }
  }
}

}  // namespace
