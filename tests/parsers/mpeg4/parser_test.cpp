/*
 * Builds small MPEG-4 streams from headers and VOPs with known types and times, pushes them
 * through the parser and checks what reaches the fake owner. Most tests go through
 * Mpeg4Run::PushAll, which also ends the stream, and compare the list from Samples(). Tests about
 * held VOPs or buffered bytes call PushData themselves, because the state between the last push
 * and the end is what they look at. The parameterised tests then run the encoded fixtures: first
 * intact, against a reference taken from a single push, and then damaged, where only the final
 * status and the amount of input held are checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/parsers/mpeg4/test_support.h"
#include "tests/spl/mpeg4/builders.h"

namespace {

using namespace mpeg4test;

// Times are in units of 100 ns, so one frame at 25 per second lasts 10000000 / 25 = 400000.
constexpr int64_t kSecond = 10000000;

// The resolution is the number of time increment ticks in a second. With 25, increment 3 lies at
// 3/25 s; all other fields keep the builder's defaults.
VolSpec Layer(uint32_t resolution) {
  VolSpec spec;
  spec.resolution = resolution;
  return spec;
}

bool HoldsStartCode(const std::vector<uint8_t>& bytes, uint8_t value) {
  // Adding to i instead of subtracting from the size keeps the unsigned arithmetic from wrapping
  // when fewer than four bytes are given; such input gives false.
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == value) return true;
  }
  return false;
}

TEST(Mpeg4ParserTest, HeadersGoWithTheFirstVopUnlessStripped) {
  const VolSpec spec = Layer(25);
  const Bytes headers = Join({SequenceStart(1), VisualObject(), VideoObject(), Vol(spec), Gov(0, 0, 0), UserData()});
  // After the layer, Vop takes the coding type (0 for I, 1 for P, 2 for B), the time increment
  // and, optionally, the seconds to advance.
  const Bytes i = Vop(spec, 0, 0), p = Vop(spec, 1, 1);
  const Bytes stream = Join({headers, i, p});
  for (bool strip : {false, true}) {
    SCOPED_TRACE(strip);
    Mpeg4Run run(strip);
    run.PushAll(stream);
    EXPECT_EQ(run.status, 0);
    const std::vector<Sample> samples = run.Samples();
    ASSERT_EQ(samples.size(), 2u);
    // Headers have no sample of their own: they are put before the VOP that follows them, or left
    // out when stripping.
    EXPECT_EQ(samples[0].bytes, strip ? i : Join({headers, i}));
    EXPECT_EQ(samples[1].bytes, p);
    EXPECT_EQ(samples[0].sync, 1);
    EXPECT_EQ(samples[0].pictureType, 1u);
    EXPECT_EQ(samples[1].pictureType, 2u);
    EXPECT_EQ(samples[1].start, kSecond / 25);
    // The layer must have been read even when its bytes are cut from the samples, since the times
    // depend on its resolution.
    EXPECT_TRUE(run.parser->Vol().IsValid());
    EXPECT_EQ(run.parser->Vol().vop_time_increment_resolution, 25);
  }
}

TEST(Mpeg4ParserTest, StrippedSamplesHoldOnlyVops) {
  const VolSpec spec = Layer(25);
  const Bytes group = Join({SequenceStart(1), VisualObject(), VideoObject(), Vol(spec), Gov(0, 0, 0), UserData()});
  Bytes stream;
  // The headers repeat before each I-VOP and user data also stands between the two VOPs, so
  // cutting only the headers at the start of the stream would not pass. The increments run on from
  // 0 to 5.
  for (uint32_t n = 0; n < 3; ++n) stream = Join({stream, group, Vop(spec, 0, 2 * n), UserData(), Vop(spec, 1, 2 * n + 1)});
  for (uint32_t piece : {1u, 5u, 1000u}) {
    Mpeg4Run run(true);
    run.PushAll(stream, {piece});
    const std::vector<Sample> samples = run.Samples();
    ASSERT_EQ(samples.size(), 6u);
    for (const Sample& s : samples) {
      // These are the start codes of the six headers in the order group joins them. The VOP's own
      // code is not among them, as every sample must keep it.
      for (uint8_t code : {0xB0, 0xB5, 0x00, 0x20, 0xB3, 0xB2}) EXPECT_FALSE(HoldsStartCode(s.bytes, code)) << piece;
    }
    EXPECT_TRUE(run.parser->Vol().IsValid());
  }
}

TEST(Mpeg4ParserTest, TimesFromIncrementsAndSeconds) {
  const VolSpec spec = Layer(30000);
  struct Case {
    std::vector<std::pair<uint32_t, uint32_t>> vops;  // seconds, increment (P-VOPs after an I-VOP)
    // Expected times are cut, not rounded: 1001 / 30000 s is 333666.67 units and gives 333666. The
    // third is 2002 / 30000 s, or 667333; adding the cut step twice would give 667332, so each
    // time has to come from the total.
    std::vector<int64_t> starts;
  } kCases[] = {
      {{{0, 0}, {0, 1001}, {0, 2002}}, {0, 333666, 667333}},
      {{{0, 29000}, {1, 100}}, {9666666, 10033333}},  // the second begins a new second
  };
  for (const Case& c : kCases) {
    Bytes stream = Vol(spec);
    for (size_t n = 0; n < c.vops.size(); ++n) {
      // The case lists seconds first, but Vop takes them last. The first VOP is an I-VOP because
      // the others need a picture to refer to.
      stream = Join({stream, Vop(spec, n == 0 ? 0 : 1, c.vops[n].second, c.vops[n].first)});
    }
    Mpeg4Run run;
    run.PushAll(stream);
    const std::vector<Sample> samples = run.Samples();
    ASSERT_EQ(samples.size(), c.starts.size());
    for (size_t n = 0; n < samples.size(); ++n) EXPECT_EQ(samples[n].start, c.starts[n]) << n;
  }
}

// One tick per second: every increment is 0 and the seconds carry the time.
TEST(Mpeg4ParserTest, ResolutionOneAtOneFramePerSecond) {
  const VolSpec spec = Layer(1);
  Bytes stream = Join({Vol(spec), Vop(spec, 0, 0)});
  // The last argument counts seconds from the VOP before, not from the start of the stream, so
  // passing 1 each time puts VOP n at n seconds.
  for (int n = 1; n < 5; ++n) stream = Join({stream, Vop(spec, 1, 0, 1)});
  Mpeg4Run run;
  run.PushAll(stream);
  const std::vector<Sample> samples = run.Samples();
  ASSERT_EQ(samples.size(), 5u);
  for (size_t n = 0; n < samples.size(); ++n) {
    EXPECT_EQ(samples[n].start, static_cast<int64_t>(n) * kSecond);
    // The last VOP has no successor to take a duration from, yet it must also last one second.
    EXPECT_EQ(samples[n].stop - samples[n].start, kSecond) << n;
  }
}

// I0 B1 B2 P3 arrive as I0 P3 B1 B2; the next I-VOP is held until the VOP after it goes out
// and closes the group, whose last frame in presentation order ends where the held one begins.
TEST(Mpeg4ParserTest, GroupsCloseAtTheHeldIVop) {
  const VolSpec spec = Layer(25);
  const Bytes stream = Join({Vol(spec), Vop(spec, 0, 0), Vop(spec, 1, 3), Vop(spec, 2, 1), Vop(spec, 2, 2),
                             Vop(spec, 0, 4), Vop(spec, 1, 5), Vop(spec, 1, 6)});
  Mpeg4Run run;
  // PushAll would end the stream too and release the held VOP, so the push is made directly.
  ASSERT_EQ(run.parser->PushData(stream.data(), static_cast<uint32_t>(stream.size()), kMissingTime, kMissingTime, 0), 0);
  // Nothing went out before the VOP after the second I-VOP: the group closed at it.
  ASSERT_EQ(run.owner.samples.size(), 4u);
  // Frame numbers in the order of arrival: the P-VOP with increment 3 comes second. It ends at 4 *
  // 400000 = 1600000, exactly where the held I-VOP starts.
  const std::vector<int64_t> starts = {0, 3, 1, 2};
  for (size_t n = 0; n < 4; ++n) {
    EXPECT_EQ(run.owner.samples[n]->start, starts[n] * kSecond / 25) << n;
    EXPECT_EQ(run.owner.samples[n]->stop, (starts[n] + 1) * kSecond / 25) << n;
  }
  EXPECT_EQ(run.parser->PeekPendingEntry(), 4u);
  EXPECT_TRUE(run.parser->PopPendingEntry());
  EXPECT_EQ(run.parser->GetStreamConstant(), 1u);
  EXPECT_EQ(run.parser->EndOfStream(), 0);
  // The end releases the remaining three: the held I-VOP at index 4 and the two P-VOPs after it.
  ASSERT_EQ(run.owner.samples.size(), 7u);
  EXPECT_EQ(run.owner.samples[4]->sync, 1);
  EXPECT_EQ(run.owner.samples[4]->start, 4 * kSecond / 25);
}

TEST(Mpeg4ParserTest, VopsBeforeTheLayerAreDropped) {
  const VolSpec spec = Layer(25);
  // Increments 7 and 8 would show up in the times if the dropped VOPs counted; the first sample
  // kept must still start at 0.
  const Bytes early = Join({Vop(spec, 1, 7), Bytes(100, 0x33), Vop(spec, 1, 8)});
  const Bytes described = Join({VisualObject(), Vol(spec), Vop(spec, 0, 0), Vop(spec, 1, 1)});
  for (uint32_t piece : {1u, 7u, 4096u}) {
    Mpeg4Run run;
    run.PushAll(Join({early, described}), {piece});
    const std::vector<Sample> samples = run.Samples();
    ASSERT_EQ(samples.size(), 2u) << piece;
    EXPECT_EQ(samples[0].bytes, Join({VisualObject(), Vol(spec), Vop(spec, 0, 0)}));
    EXPECT_EQ(samples[0].start, 0);
  }
  // Without a layer nothing is emitted and little is held.
  Mpeg4Run run;
  // The repeated byte never forms a start code. Sixteen pushes add up to 1 MiB, while fewer than
  // 16 bytes may remain after each, so input that cannot begin anything has to be discarded at
  // once.
  Bytes junk(1 << 16, 0x5A);
  for (int n = 0; n < 16; ++n) {
    ASSERT_EQ(run.parser->PushData(junk.data(), static_cast<uint32_t>(junk.size()), kMissingTime, kMissingTime, 0), 0);
    EXPECT_LT(run.parser->BufferedBytes(), 16u);
  }
  EXPECT_EQ(run.parser->EndOfStream(), 0);
  EXPECT_TRUE(run.owner.samples.empty());
}

// A held I-VOP goes out with the last call and is freed when the parser is dropped.
TEST(Mpeg4ParserTest, HeldVopIsDeliveredOrFreed) {
  const VolSpec spec = Layer(25);
  const Bytes stream = Join({Vol(spec), Vop(spec, 0, 0), Vop(spec, 1, 1), Vop(spec, 0, 2)});
  {
    Mpeg4Run run;
    ASSERT_EQ(run.parser->PushData(stream.data(), static_cast<uint32_t>(stream.size()), kMissingTime, kMissingTime, 0), 0);
    // Parse(true) stands in for EndOfStream here and must hand over the trailing I-VOP by itself.
    ASSERT_EQ(run.parser->Parse(true), 0);
    ASSERT_EQ(run.owner.samples.size(), 3u);
    EXPECT_EQ(run.owner.samples[2]->start, 2 * kSecond / 25);
  }
  // The third VOP is held here; the leak checker sees whether it is freed.
  Mpeg4Run run;
  const Bytes more = Join({stream, Vop(spec, 1, 3)});
  ASSERT_EQ(run.parser->PushData(more.data(), static_cast<uint32_t>(more.size()), kMissingTime, kMissingTime, 0), 0);
  EXPECT_EQ(run.parser->Reset(), 0);
}

class Mpeg4Fixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(Mpeg4Fixtures, EveryPieceSizeGivesTheSameSamples) {
  const std::vector<uint8_t> stream = ReadFixture(GetParam());
  ASSERT_FALSE(stream.empty());
  Mpeg4Run whole;
  whole.PushAll(stream);
  ASSERT_EQ(whole.status, 0);
  const std::vector<Sample> expected = whole.Samples();
  // The shortest fixture has five VOPs, so this still holds for it while ruling out a nearly empty
  // reference.
  ASSERT_GT(expected.size(), 4u);
  // The samples are the stream, cut.
  Bytes joined;
  for (const Sample& s : expected) joined.insert(joined.end(), s.bytes.begin(), s.bytes.end());
  EXPECT_EQ(joined, stream);
  for (uint32_t piece : {1u, 3u, 7u, 188u, 4096u, 65536u}) {
    Mpeg4Run run;
    run.PushAll(stream, {piece});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.Samples() == expected) << piece;
  }
  std::mt19937 random(20270104);
  // PushAll cycles through the list, so these 61 sizes of 1 to 3000 bytes repeat until the stream
  // is used up.
  std::vector<uint32_t> mix(61);
  for (uint32_t& n : mix) n = 1 + random() % 3000;
  Mpeg4Run mixed;
  mixed.PushAll(stream, mix);
  EXPECT_TRUE(mixed.Samples() == expected);
  // Stripped, the samples are the VOPs alone at the same times.
  Mpeg4Run stripped(true);
  stripped.PushAll(stream, {4096});
  const std::vector<Sample> vops = stripped.Samples();
  // Stripping must not drop or merge samples, and equal counts are also what makes the comparison
  // by index valid.
  ASSERT_EQ(vops.size(), expected.size());
  for (size_t n = 0; n < vops.size(); ++n) {
    EXPECT_EQ(vops[n].start, expected[n].start);
    EXPECT_FALSE(HoldsStartCode(vops[n].bytes, 0xB0));
    EXPECT_FALSE(HoldsStartCode(vops[n].bytes, 0x20));
  }
}

// Damaged copies: no sanitizer report, no hang, bounded input, and the parser keeps going.
TEST_P(Mpeg4Fixtures, DamagedStreams) {
  const std::vector<uint8_t> stream = ReadFixture(GetParam());
  std::mt19937 random(7);
  for (int round = 0; round < 12; ++round) {
    std::vector<uint8_t> damaged = stream;
    const int kind = round % 3;
    if (kind == 0) {
      for (int n = 0; n < 40; ++n) damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    } else if (kind == 1) {
      // The cut can leave nothing; the loop below then makes no push and EndOfStream meets a
      // parser that has had no input.
      damaged.resize(random() % damaged.size());
    } else {
      const size_t at = random() % damaged.size();
      std::vector<uint8_t> junk(1 + random() % 2000);
      for (uint8_t& b : junk) b = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
      damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), junk.begin(), junk.end());
    }
    Mpeg4Run run;
    size_t held = 0;
    // Pushing by hand allows the buffered amount to be read after every 1000 bytes.
    for (size_t at = 0; at < damaged.size(); at += 1000) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(1000, damaged.size() - at));
      run.parser->PushData(damaged.data() + at, n, kMissingTime, kMissingTime, 0);
      held = std::max<size_t>(held, run.parser->BufferedBytes());
    }
    EXPECT_GE(run.parser->EndOfStream(), 0);
    // The limit is fixed rather than tied to the stream's length, so a parser that kept all of a
    // longer stream would exceed it.
    EXPECT_LT(held, 200000u) << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, Mpeg4Fixtures, ::testing::ValuesIn(kMpeg4Fixtures),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           // Cutting at the dot leaves only characters GoogleTest allows,
                           // "mpeg4_qpel" for instance. Names must be unique, so two fixtures may
                           // not differ in their extension alone.
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
