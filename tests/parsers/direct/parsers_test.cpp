// The parsers of host-cut samples: one sample per push with the given times, its bytes
// copied, and for subtitles the sub-sample sizes copied beside it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "parsers/direct/parser_direct.h"
#include "parsers/framework/media_time.h"
#include "tests/parsers/fakes.h"

namespace {

using Bytes = std::vector<uint8_t>;

const CMP4BufferedSampleSubs& Subs(const parsers_test::FakeOwner& owner, size_t i) {
  // Casting to a reference throws when the sample is of another type, and at() throws on a bad
  // index, so either mistake fails the test instead of reading wrong memory.
  return dynamic_cast<const CMP4BufferedSampleSubs&>(*owner.samples.at(i));
}

TEST(DirectParser, OneSamplePerPushWithItsTimes) {
  // The parser is given a pointer to the owner, so the owner is declared first and destroyed last.
  parsers_test::FakeOwner owner;
  CMP4StreamParserDirect parser(&owner);
  const Bytes timecode = {0x00, 0x01, 0x5F, 0x90};
  EXPECT_EQ(parser.PushData(timecode.data(), 4, 0, 30000000, 0), 0);
  // A null pointer is accepted with size 0 and still makes a sample, with its own times: 30400000
  // - 30000000 gives the duration of 400000.
  EXPECT_EQ(parser.PushData(nullptr, 0, 30000000, 30400000, 0), 0);
  EXPECT_EQ(parser.PushData(timecode.data(), 4, 40000000, kMissingTime, 0), 0);
  EXPECT_EQ(parser.EndOfStream(), 0);
  // This stops the test when a sample is missing, before the indexing below.
  ASSERT_EQ(owner.samples.size(), 3u);
  EXPECT_EQ(parsers_test::SampleBytes(*owner.samples[0]), timecode);
  EXPECT_EQ(owner.samples[0]->duration, 30000000);
  EXPECT_EQ(owner.samples[1]->GetSize(), 0u);
  EXPECT_EQ(owner.samples[1]->start, 30000000);
  EXPECT_EQ(owner.samples[1]->duration, 400000);
  EXPECT_EQ(owner.samples[2]->duration, kMissingTime);  // no stop: no duration
}

TEST(DirectParser, RefusedSampleIsNotKept) {
  parsers_test::FakeOwner owner;
  // The owner answers with -29 when offered a sample, and PushData must hand that same code back
  // to its caller.
  owner.addResult = -29;
  CMP4StreamParserDirect parser(&owner);
  const Bytes data(10, 1);
  EXPECT_EQ(parser.PushData(data.data(), 10, 0, 1, 0), -29);
  EXPECT_TRUE(owner.samples.empty());
}

TEST(SubParser, PushesTable) {
  const Bytes doc(100, 'x');
  // count is kept apart from sizes so that a row can announce two sizes and pass a null pointer.
  // Sizes may add up to less than the sample (40 + 50 of 100) but not to more. In the last row
  // 0xFFFFFFFF + 2 wraps to 1 in 32 bits, which would look small enough, so the sum needs a wider
  // type.
  const struct {
    const char* name;
    uint32_t size;
    uint32_t count;
    std::vector<uint32_t> sizes;
    bool nullSizes;
    int32_t status;
  } cases[] = {
      {"sizes", 100, 3, {40, 50, 10}, false, 0},
      {"sizes short of the sample", 100, 2, {40, 50}, false, 0},
      {"count 0", 100, 0, {}, false, 0},
      {"0 bytes", 0, 0, {}, false, 0},
      {"null sizes", 100, 2, {}, true, -28},
      {"sizes past the sample", 100, 2, {60, 50}, false, -28},
      {"sizes that wrap 32 bits", 100, 2, {0xFFFFFFFF, 2}, false, -28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    parsers_test::FakeOwner owner;
    CMP4StreamParserSub parser(&owner);
    // The sizes are the caller's: they go away right after the call.
    auto sizes = std::make_unique<uint32_t[]>(c.sizes.size() + 1);
    // The buffer has one element more than needed, so a row without sizes still passes a pointer
    // to real storage.
    std::copy(c.sizes.begin(), c.sizes.end(), sizes.get());
    const int32_t status =
        parser.PushSubSamples(doc.data(), c.size, 10, 20, c.count, c.nullSizes ? nullptr : sizes.get());
    // Freed before the checks, so the sizes compared below can match only if the parser made its
    // own copy.
    sizes.reset();
    EXPECT_EQ(status, c.status);
    // A refused push must leave no sample behind, not even one without sizes.
    ASSERT_EQ(owner.samples.size(), c.status == 0 ? 1u : 0u);
    // Without a sample, Subs(owner, 0) would throw.
    if (c.status != 0) continue;
    // The sizes are kept as given: for 40 and 50 in a sample of 100, no third entry is added for
    // the remaining 10 bytes.
    EXPECT_EQ(Subs(owner, 0).subSampleSizes, c.sizes);
    EXPECT_EQ(owner.samples[0]->GetSize(), c.size);
    EXPECT_EQ(owner.samples[0]->start, 10);
    EXPECT_EQ(owner.samples[0]->duration, 10);
  }
}

// A document pushed without sub-sample sizes is a sample too, and nothing stays behind.
TEST(SubParser, PushWithoutSizesIsOneSample) {
  parsers_test::FakeOwner owner;
  CMP4StreamParserSub parser(&owner);
  const Bytes doc = {'<', 't', 't', '/', '>'};
  EXPECT_EQ(parser.PushData(doc.data(), 5, 0, 20000000, 0), 0);
  // Ending the stream must not add a second sample, which the count below confirms.
  EXPECT_EQ(parser.EndOfStream(), 0);
  ASSERT_EQ(owner.samples.size(), 1u);
  EXPECT_EQ(parsers_test::SampleBytes(*owner.samples[0]), doc);
  // The sample still has the type with sub-sample sizes, only with an empty list, so a reader can
  // treat both kinds of push alike.
  EXPECT_TRUE(Subs(owner, 0).subSampleSizes.empty());
}

}  // namespace
