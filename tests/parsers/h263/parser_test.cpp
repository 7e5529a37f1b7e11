/*
 * Runs built pictures and recorded streams through the H.263 parser and checks the samples that
 * reach a fake owner. Bytes go in through PushData in chosen piece sizes, EndOfStream flushes what
 * is still held, and only then are the owner's samples compared. Built pictures pin down
 * durations, picture types, damaged headers and refused samples. Recorded streams check that piece
 * size changes nothing, and that damaged input still ends cleanly with little data buffered.
 */
#include "parsers/h263/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "tests/parsers/sample_outcome.h"
#include "tests/spl/h263/builders.h"

namespace {

using namespace h263test;
using Outcome = parsers_test::SampleOutcome;

struct H263Run {
  explicit H263Run(double rate = 0, bool fixed = false) : parser(&owner, rate, fixed) {}

  // Pushes in pieces of the given sizes, cycled (all at once when empty), then ends the stream.
  void PushAll(const Bytes& stream, const std::vector<uint32_t>& pieces = {}, int64_t start = kMissingTime,
               int64_t stop = kMissingTime) {
    size_t at = 0;
    // The piece list is cycled, so at least one size must be non-zero or the loop never advances.
    // An empty stream pushes nothing and only ends. Every piece carries the same start and stop.
    for (size_t i = 0; at < stream.size(); ++i) {
      const size_t n = pieces.empty() ? stream.size() : std::min<size_t>(pieces[i % pieces.size()], stream.size() - at);
      EXPECT_EQ(parser.PushData(stream.data() + at, static_cast<uint32_t>(n), start, stop, 0), 0);
      at += n;
    }
    EXPECT_EQ(parser.EndOfStream(), 0);
  }
  Outcome Samples() const { return parsers_test::OutcomeOf(owner); }
  std::vector<int64_t> Durations() const {
    std::vector<int64_t> out;
    for (const auto& s : owner.samples) out.push_back(s->stop - s->start);
    return out;
  }

  // Must stay declared before parser: members are built in this order and the parser is given the
  // owner's address. It also outlives the parser on destruction.
  parsers_test::FakeOwner owner;
  CMP4StreamParserVH263 parser;
};

// Only the first picture is intra; the others are inter.
Bytes Pictures(std::initializer_list<uint32_t> references) {
  Bytes out;
  bool first = true;
  for (uint32_t tr : references) {
    PictureSpec s;
    s.temporalReference = tr;
    s.inter = !first;
    first = false;
    out = Join({out, Picture(s)});
  }
  return out;
}

TEST(H263ParserTest, DurationsFollowTheTemporalReferences) {
  // Durations are in 100 ns units. With no rate given, one reference step lasts 333667, so 0, 1,
  // 3, 5 has steps 1, 2, 2 and gives 333667, 667334, 667334, with the last repeated. With a fixed
  // rate of 15 the references are ignored: 10000000 / 15 cut to 666666 each time.
  const struct {
    double rate;
    bool fixed;
    std::initializer_list<uint32_t> references;
    std::vector<int64_t> durations;
  } kCases[] = {
      // Each step is taken from the picture that follows; the last keeps the one before.
      {0, false, {0, 2, 4}, {667334, 667334, 667334}},
      {0, false, {0, 1, 3, 5}, {333667, 667334, 667334, 667334}},
      {15, true, {0, 1, 5, 6}, {666666, 666666, 666666, 666666}},
      // A wrap from 254 to 0 keeps the step.
      {0, false, {250, 252, 254, 0, 2}, {667334, 667334, 667334, 667334, 667334}},
  };
  for (const auto& c : kCases) {
    H263Run run(c.rate, c.fixed);
    run.PushAll(Pictures(c.references));
    EXPECT_EQ(run.Durations(), c.durations);
    EXPECT_EQ(run.parser.GetPictureCounter(), c.durations.size());
  }
  // A rate derived from the custom picture clock gives its duration back.
  EXPECT_EQ(H263Run(10000000.0 / 417083).parser.FrameDuration(), 417083u);
  // A first push with both times gives the frame duration.
  H263Run timed;
  // No piece list means one push, so the 400000 between the two times is taken as the length of
  // one frame, not shared among the three pictures.
  timed.PushAll(Pictures({0, 1, 2}), {}, 1000, 401000);
  EXPECT_EQ(timed.parser.FrameDuration(), 400000u);
  EXPECT_EQ(timed.Durations(), (std::vector<int64_t>{400000, 400000, 400000}));
}

TEST(H263ParserTest, PictureTypesAndBPictures) {
  PictureSpec i, b;
  // Source format 7 selects the extended header; the basic one has a single coding type bit and
  // cannot express a B picture.
  i.sourceFormat = b.sourceFormat = 7;
  b.codingType = 3;
  b.temporalReference = 1;
  H263Run run;
  run.PushAll(Join({Picture(i), Picture(b)}));
  const Outcome samples = run.Samples();
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(std::get<3>(samples[0]), 1u);
  EXPECT_EQ(std::get<4>(samples[0]), 1);
  EXPECT_EQ(std::get<3>(samples[1]), 3u);
  EXPECT_EQ(std::get<4>(samples[1]), 0);
  EXPECT_EQ(run.parser.GetStreamConstant(), 1u);
}

// A damaged header stays part of the picture before it; the pictures after it go on.
TEST(H263ParserTest, AnInvalidHeaderDoesNotStopTheStream) {
  std::vector<Bytes> pictures;
  for (uint32_t tr = 0; tr < 5; ++tr) {
    PictureSpec s;
    s.temporalReference = tr;
    pictures.push_back(Picture(s));
  }
  Bytes damaged = pictures[2];
  // The mask 0xE3 clears bits 2 to 4, which hold the source format, and leaves the start code
  // intact, so the parser still finds a picture start but must reject its header.
  damaged[4] &= 0xE3;  // source_format 0
  const Bytes stream = Join({pictures[0], pictures[1], damaged, pictures[3], pictures[4]});
  for (uint32_t piece : {1u, 5u, 4096u}) {
    H263Run run;
    run.PushAll(stream, {piece});
    const Outcome samples = run.Samples();
    // Five pictures give four samples: 0, 1 with the damaged one attached, 3 and 4.
    ASSERT_EQ(samples.size(), 4u) << piece;
    EXPECT_EQ(std::get<0>(samples[1]), Join({pictures[1], damaged}));
    EXPECT_EQ(std::get<0>(samples[3]), pictures[4]);
  }
  // Before the first picture a damaged one is passed over.
  H263Run run;
  run.PushAll(Join({damaged, pictures[0], pictures[1]}));
  ASSERT_EQ(run.Samples().size(), 2u);
  EXPECT_EQ(std::get<0>(run.Samples()[0]), pictures[0]);
}

// The owner's error comes back from PushData, but the bytes have already been taken. The stream is
// not pushed again, yet EndOfStream delivers all three pictures once the owner accepts.
TEST(H263ParserTest, RefusedSampleStaysForTheNextCall) {
  H263Run run;
  const Bytes stream = Pictures({0, 1, 2});
  run.owner.addResult = -29;
  EXPECT_EQ(run.parser.PushData(stream.data(), static_cast<uint32_t>(stream.size()), kMissingTime, kMissingTime, 0), -29);
  EXPECT_TRUE(run.owner.samples.empty());
  run.owner.addResult = 0;
  EXPECT_EQ(run.parser.EndOfStream(), 0);
  EXPECT_EQ(run.Durations(), (std::vector<int64_t>{333667, 333667, 333667}));
}

// A file that cannot be opened yields empty Bytes, not an error.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class H263Fixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(H263Fixtures, EveryPieceSizeGivesTheSameSamples) {
  const Bytes stream = ReadFixture(GetParam());
  ASSERT_FALSE(stream.empty());
  H263Run whole;
  whole.PushAll(stream);
  const Outcome expected = whole.Samples();
  // Keeps the comparisons below from passing on a stream that yields hardly any samples.
  ASSERT_GT(expected.size(), 10u);
  Bytes joined;
  for (const auto& s : expected) joined.insert(joined.end(), std::get<0>(s).begin(), std::get<0>(s).end());
  // The samples joined in order must equal the input, so no byte is dropped, added or moved.
  EXPECT_EQ(joined, stream);
  for (uint32_t piece : {1u, 3u, 7u, 188u, 4096u, 65536u}) {
    H263Run run;
    run.PushAll(stream, {piece});
    EXPECT_TRUE(run.Samples() == expected) << piece;
  }
}

TEST_P(H263Fixtures, DamagedStreams) {
  const Bytes stream = ReadFixture(GetParam());
  // The fixed seed repeats the same damage on every run.
  std::mt19937 random(11);
  for (int round = 0; round < 12; ++round) {
    Bytes damaged = stream;
    if (round % 3 == 0) {
      for (int n = 0; n < 40; ++n) damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    } else if (round % 3 == 1) {
      // The new length may be 0, in which case nothing is pushed and only the end of stream is
      // tested.
      damaged.resize(random() % damaged.size());
    } else {
      Bytes junk(1 + random() % 2000);
      // Over a third of the junk is zero, which makes the zero runs that begin a start code far
      // more frequent.
      for (uint8_t& b : junk) b = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
      damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(random() % damaged.size()), junk.begin(), junk.end());
    }
    H263Run run;
    size_t held = 0;
    for (size_t at = 0; at < damaged.size(); at += 1000) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(1000, damaged.size() - at));
      // The result is ignored here; what must hold is the clean end and the bound on buffered
      // bytes, sampled after each push.
      run.parser.PushData(damaged.data() + at, n, kMissingTime, kMissingTime, 0);
      held = std::max<size_t>(held, run.parser.BufferedBytes());
    }
    EXPECT_EQ(run.parser.EndOfStream(), 0);
    EXPECT_LT(held, 100000u) << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, H263Fixtures,
                         ::testing::Values("h263_qcif.h263", "h263_qcif_15.h263", "h263p_320x240.h263"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Test names may not contain a dot, so h263_qcif.h263 becomes
                           // h263_qcif.
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
