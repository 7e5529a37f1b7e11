/*
 * Checks the library's sync scanners against a plain walk over byte positions, then checks
 * detection by agreement between successive frames. CompareWalk attaches a window and calls
 * FindNextSync until it returns null, comparing position, offset and rest each time; the rest it
 * returns can be put in front of the next chunk. A toy scanner, header and format serve the
 * detection tests, where frame distances and fields are set by hand. Random data comes from fixed
 * seeds, so a failure repeats.
 */
#include "spl/ac3/ac3_scanner.h"
#include "spl/sync_scanners.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "reference_models.h"
#include "spl/consistency_rule.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The name labels failures through SCOPED_TRACE; the factory gives each test a new scanner, so no
// attached window or offset passes from one test to another.
struct ScannerKind {
  const char* name;
  std::function<std::unique_ptr<SPL::BaseParserSimple>()> make;
};

const ScannerKind kScanners[] = {
    {"H264", [] { return std::make_unique<SPL_H264::H264Parser>(); }},
    {"H264x6", [] { return std::make_unique<SPL_H264::H264Parser>(6); }},
    {"VES", [] { return std::make_unique<SPL_VES::VESParser>(); }},
    {"MPEG4", [] { return std::make_unique<SPL_MPEG4::MPEG4Parser>(4); }},
    {"H263", [] { return std::make_unique<SPL_H263::H263Parser>(); }},
    {"AES", [] { return std::make_unique<SPL_AES::AESParser>(); }},
    {"AC3", [] { return std::make_unique<SPL_AC3::AC3Parser>(); }},
};

// Runs both walks over one window; returns the rest the scanner leaves.
Bytes CompareWalk(SPL::BaseParserSimple& s, const Bytes& window) {
  const uint8_t* data = window.data();
  const uint32_t size = static_cast<uint32_t>(window.size());
  s.SetData(data, size);
  for (;;) {
    // The reference must read the offset before FindNextSync moves it. After a hit the offset lies
    // past the sync word, so each round starts further on and the loop ends.
    const spltest::ReferenceFound expected = spltest::ReferenceFind(s, data, size, s.GetOffset());
    const uint8_t* sync = s.FindNextSync();
    EXPECT_EQ(sync, expected.sync);
    EXPECT_EQ(s.GetOffset(), expected.offset);
    EXPECT_EQ(s.RemainingFromSync(), expected.remainingFromSync);
    // The rest begins at the sync that was found or, without one, at the tail the walk left. With
    // a sync length of 4 and 12 bytes holding no sync, that is the last 4 bytes.
    const SPL::BaseParserSimple::Rest rest = s.GetRest();
    EXPECT_EQ(rest.n, expected.remainingFromSync);
    EXPECT_EQ(rest.p, data + size - expected.remainingFromSync);
    if (sync == nullptr) return Bytes(rest.p, rest.p + rest.n);
  }
}

TEST(SyncScannerTest, MatchesPerByteWalk) {
  std::mt19937 rng(7);
  const Bytes patterns[] = {{0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 0, 1}, {0, 0, 0x80}, {0, 0, 0x83},
                            {0xFF, 0xE0}, {0xFF, 0xFF, 0xFB}, {0, 0, 0, 0}};
  // Few distinct values, with zero listed twice, make whole and partial sync words far more
  // frequent than uniform bytes would.
  const uint8_t alphabet[] = {0, 0, 1, 3, 0x80, 0xFF, 0xE3, 0x42};
  for (const ScannerKind& kind : kScanners) {
    SCOPED_TRACE(kind.name);
    auto scanner = kind.make();
    for (int iteration = 0; iteration < 400; ++iteration) {
      const size_t size = iteration < 100 ? 1 + rng() % 24 : 1 + rng() % 300;
      Bytes data(size);
      for (auto& b : data) b = alphabet[rng() % sizeof alphabet];
      // Plant syncs at the start and in each of the last positions.
      const Bytes& pattern = patterns[rng() % (sizeof patterns / sizeof patterns[0])];
      // One draw in three plants at the front; otherwise the pattern starts 1 to 8 bytes before
      // the end and may be cut off there. The inner min keeps the subtraction from wrapping when
      // the buffer is shorter than that.
      const size_t at = rng() % 3 == 0 ? 0 : size - std::min(size, 1 + static_cast<size_t>(rng() % 8));
      for (size_t i = 0; i < pattern.size() && at + i < size; ++i) data[at + i] = pattern[i];
      CompareWalk(*scanner, data);
      // The same bytes in random chunks, each window re-attached from the previous rest.
      Bytes carried;
      size_t pos = 0;
      while (pos < size) {
        const size_t chunk = std::min(size - pos, 1 + static_cast<size_t>(rng() % 40));
        // A sync word split between two chunks is whole again only because the previous rest goes
        // in front of the new bytes.
        Bytes window = carried;
        window.insert(window.end(), data.begin() + pos, data.begin() + pos + chunk);
        pos += chunk;
        carried = CompareWalk(*scanner, window);
      }
    }
  }
}

TEST(SyncScannerTest, LongRandomBuffersAndZeroRuns) {
  std::mt19937 rng(99);
  Bytes data(1 << 16);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  for (const ScannerKind& kind : kScanners) {
    SCOPED_TRACE(kind.name);
    auto scanner = kind.make();
    CompareWalk(*scanner, data);
    CompareWalk(*scanner, Bytes(4096, 0));
    CompareWalk(*scanner, Bytes(4096, 0xFF));
  }
}

TEST(SyncScannerTest, WindowEdges) {
  SPL_H264::H264Parser s;
  const Bytes exact = {0, 0, 0, 1};
  s.SetData(exact.data(), 4);
  EXPECT_EQ(s.FindNextSync(), exact.data());
  EXPECT_EQ(s.RemainingFromSync(), 4u);
  const Bytes shorter = {0, 0, 1};
  s.SetData(shorter.data(), 3);
  EXPECT_EQ(s.FindNextSync(), nullptr);
  EXPECT_EQ(s.GetOffset(), 0u);
  EXPECT_EQ(s.GetRest().n, 3u);

  const Bytes data = {9, 9, 0, 0, 1, 0x65, 9, 9, 9, 9, 9, 9};
  s.SetData(data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_EQ(s.FindNextSync(), data.data() + 2);
  EXPECT_EQ(s.RemainingFromSync(), 10u);
  EXPECT_EQ(s.Skip(3), 10);  // from the sync word's first byte
  EXPECT_EQ(s.GetOffset(), 5u);
  EXPECT_EQ(s.RemainingFromSync(), s.Remaining());
  // Seven bytes remain from offset 5; the search stops with one sync length of 4 left, at offset
  // 8.
  EXPECT_EQ(s.FindNextSync(), nullptr);
  EXPECT_EQ(s.GetOffset(), 8u);
  EXPECT_EQ(s.Remaining(), 4u);
  s.SetData(data.data(), static_cast<uint32_t>(data.size()));
  s.FindNextSync();
  EXPECT_EQ(s.Skip(-5), 10);  // back to the sync word only
  EXPECT_EQ(s.GetOffset(), 2u);
  // Too large a skip is cut to the end of the window, while the result is still the 10 bytes
  // counted from the sync.
  EXPECT_EQ(s.Skip(100), 10);
  EXPECT_EQ(s.GetOffset(), 12u);
}

// A toy frame format: sync AA 55, then a byte with the frame size and a byte with a field
// that must stay the same.
struct ToyHeader {
  bool valid = false;
  uint32_t frameSize = 0;
  uint8_t field = 0;
};

class ToyParser : public SPL::BaseParserSimple {
 public:
  ToyParser() : BaseParserSimple(2) {}
  bool IsSync(const uint8_t* p) const override { return p[0] == 0xAA && p[1] == 0x55; }

 protected:
  // The bound last is inclusive and IsSync reads two bytes, so last + 1 must also be readable.
  const uint8_t* Search(const uint8_t* from, const uint8_t* last) const override {
    for (; from <= last; ++from) {
      if (IsSync(from)) return from;
    }
    return nullptr;
  }
};

struct ToyFormat {
  bool Parse(ToyHeader& h, const uint8_t* p, uint32_t size) const {
    h = ToyHeader();
    if (size < 4) return false;
    h.frameSize = p[2];
    h.field = p[3];
    h.valid = true;
    return true;
  }
  uint32_t FrameSize(const ToyHeader& h) const { return h.frameSize; }
  bool Consistent(const ToyHeader& a, const ToyHeader& b) const { return a.valid && b.valid && a.field == b.field; }
};

// Each size must be at least 4, because the four header bytes are written by index. The 0x11
// filler cannot form a sync.
Bytes ToyFrames(const std::vector<std::pair<uint8_t, uint8_t>>& frames, size_t trailing) {
  Bytes out;
  for (auto [size, field] : frames) {
    Bytes frame(size, 0x11);
    frame[0] = 0xAA;
    frame[1] = 0x55;
    frame[2] = size;
    frame[3] = field;
    out.insert(out.end(), frame.begin(), frame.end());
  }
  out.insert(out.end(), trailing, 0x11);
  return out;
}

TEST(ConsistencyRuleTest, ToyFormat) {
  struct Case {
    const char* name;
    Bytes data;
    bool strict;
    bool expected;
  };
  const std::vector<std::pair<uint8_t, uint8_t>> seven(7, {10, 1});
  std::vector<std::pair<uint8_t, uint8_t>> shifted(7, {10, 1});
  shifted[2].first = 12;  // frame 3 claims 12 bytes but the next sync is 10 bytes on
  std::vector<std::pair<uint8_t, uint8_t>> changing(7, {10, 1});
  changing[3].second = 2;
  Bytes misplaced = ToyFrames(seven, 40);
  // Frame index 2 starts at byte 20, so byte 22 is its size. It now claims 14, pointing to byte
  // 34, while the next sync stays at 30.
  misplaced[22] = 14;
  const Case cases[] = {
      {"seven equal frames", ToyFrames(seven, 40), true, true},
      {"two frames", ToyFrames({{10, 1}, {10, 1}}, 0), true, true},
      {"distance mismatch", misplaced, true, false},
      {"distance mismatch relaxed", misplaced, false, false},
      {"field change strict", ToyFrames(changing, 40), true, false},
      {"field change relaxed", ToyFrames(changing, 5), false, true},
      {"frame size 0", ToyFrames({{4, 1}}, 0), false, false},
      {"one frame", ToyFrames({{10, 1}}, 30), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = c.data;
    // ToyFrames cannot build a frame shorter than its header, so the zero size is patched in
    // afterwards.
    if (std::string(c.name) == "frame size 0") data[2] = 0;
    ToyParser scanner;
    ToyHeader stored;
    EXPECT_EQ(SPL::DetectByConsistency(scanner, data.data(), static_cast<uint32_t>(data.size()), c.strict,
                                       ToyFormat(), stored),
              c.expected);
  }
}

// Seven equal frames: true at the sixth consistent pair, so the seventh frame is the last one read.
TEST(ConsistencyRuleTest, StopsAtTheSixthPair) {
  std::vector<std::pair<uint8_t, uint8_t>> frames(8, {10, 1});
  frames[7].second = 9;  // would fail strict detection if it were read
  Bytes data = ToyFrames(frames, 40);
  ToyParser scanner;
  ToyHeader stored;
  EXPECT_TRUE(SPL::DetectByConsistency(scanner, data.data(), static_cast<uint32_t>(data.size()), true,
                                       ToyFormat(), stored));
  // The seventh frame starts at 6 * 10 = 60 and the offset stands after its two sync bytes;
  // reading the eighth would have left 72.
  EXPECT_EQ(scanner.GetOffset(), 60u + 2);
}

}  // namespace
