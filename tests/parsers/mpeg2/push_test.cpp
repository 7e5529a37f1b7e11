// The MPEG-1/2 video parser gives the same samples whatever the sizes of the pieces the bytes
// arrive in, and survives damaged copies of the fixtures with bounded input.
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "tests/parsers/mpeg2/test_support.h"

namespace {

using namespace mpeg2test;

// Each name becomes its own instance of the tests below, so a failure points to one stream.
const char* const kFixtures[] = {"mpeg2_bframes.m2v", "mpeg2_closed_gop.m2v", "mpeg2_intra.m2v",
                                 "mpeg2_interlaced.m2v", "mpeg2_aspect_221.m2v", "mpeg2_422.m2v",
                                 "mpeg1_bframes.m1v", "mpeg2_320x240.m2v"};

struct Outcome {
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<std::tuple<int64_t, int64_t, uint32_t, uint8_t>> attributes;
  std::vector<uint32_t> groups;
  // Order counts in all three lists, so the same samples or groups in another order compare as
  // different.
  bool operator==(const Outcome& o) const { return bytes == o.bytes && attributes == o.attributes && groups == o.groups; }
};

Outcome RunInPieces(const std::vector<uint8_t>& stream, const std::vector<uint32_t>& pieces) {
  Mpeg2Run run;
  run.Push(stream, pieces);
  run.Finish();
  // The status keeps the first negative result of any push or of the end, so one check covers the
  // whole run.
  EXPECT_EQ(run.status, 0);
  Outcome out;
  for (size_t i = 0; i < run.Count(); ++i) {
    const CMP4BufferedSampleEx& s = run.Sample(i);
    out.bytes.push_back(SampleBytes(s));
    out.attributes.emplace_back(s.start, s.stop, s.pictureType, s.sync);
  }
  out.groups = run.groups;
  return out;
}

class Mpeg2PushSizes : public ::testing::TestWithParam<const char*> {};

TEST_P(Mpeg2PushSizes, EveryPieceSizeGivesTheSameResult) {
  const std::vector<uint8_t> stream = ReadFixture(GetParam());
  ASSERT_FALSE(stream.empty());
  // An empty piece list makes Push hand over the whole stream in one call, which is the reference
  // for the runs below.
  const Outcome whole = RunInPieces(stream, {});
  ASSERT_FALSE(whole.bytes.empty());
  size_t total = 0;
  for (const auto& b : whole.bytes) total += b.size();
  EXPECT_EQ(total, stream.size()) << "every byte in exactly one sample";
  // Push repeats the last size of its list, so {3} means pushes of three bytes until a shorter
  // rest. With 1, every start code is split between calls.
  for (uint32_t piece : {1u, 3u, 7u, 188u, 4096u, 65536u}) {
    EXPECT_TRUE(RunInPieces(stream, {piece}) == whole) << "pieces of " << piece;
  }
}

// Bit flips, cuts and junk: no sanitizer report, no hang, and the input held stays within the
// stream's size plus one push.
TEST_P(Mpeg2PushSizes, DamagedCopiesAreSafe) {
  const std::vector<uint8_t> stream = ReadFixture(GetParam());
  // The fixed seed repeats the same damage on each run, so a round number in a failure message is
  // enough to reproduce it.
  std::mt19937 random(20270104);
  for (int round = 0; round < 24; ++round) {
    std::vector<uint8_t> damaged = stream;
    switch (round % 3) {
      case 0:
        for (int i = 0; i < 64; ++i) damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        break;
      case 1:
        // The remainder is below the size, so at least one byte goes. It can be 0, and then only
        // Finish reaches the parser.
        damaged.resize(random() % damaged.size());
        break;
      default: {
        const size_t at = random() % damaged.size();
        std::vector<uint8_t> junk(random() % 4096);
        // Zeros come up in more than a quarter of the bytes, which makes start code prefixes
        // likelier than in uniform noise.
        for (uint8_t& b : junk) b = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
        damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), junk.begin(), junk.end());
      }
    }
    Mpeg2Run run;
    // The size is 1 to 8192. A piece of 0 would keep Push from advancing, and its loop would not
    // end.
    const uint32_t piece = 1 + random() % 8192;
    run.Push(damaged, {piece});
    run.Finish();
    EXPECT_EQ(run.status, 0) << "round " << round;
    EXPECT_LE(run.mostBuffered, damaged.size() + piece) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mpeg2PushSizes, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "mpeg2_422.m2v" becomes "mpeg2_422_m2v".
                           for (char& c : name) c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
