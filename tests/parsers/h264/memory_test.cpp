// Bounds on what the H.264 parser holds, and its behaviour when allocations fail.
#include <gtest/gtest.h>

#include <random>

#include "support/alloc_fail.h"
#include "tests/parsers/h264/test_support.h"

namespace {

using h264test::ParserRun;

// The bound comes from the fixture's packet list, not from the parser's own counts: two of its
// largest packets plus the 1000-byte piece just pushed. It is checked after each push, because a
// total taken at the end would miss a peak in between.
TEST(H264Memory, InputHoldsAtMostTwoUnitsAndAPush) {
  const std::vector<uint8_t> stream = h264test::ReadFixture("h264_bframes.264");
  const auto packets = h264test::ReadPackets("h264_bframes.264");
  uint32_t largest = 0;
  for (const auto& p : packets) largest = std::max(largest, p.size);
  ParserRun run;
  const uint32_t piece = 1000;
  for (size_t at = 0; at < stream.size(); at += piece) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece, stream.size() - at));
    ASSERT_EQ(run.parser->PushData(stream.data() + at, n, kMissingTime, kMissingTime, 0), 0);
    EXPECT_LE(run.parser->BufferedBytes(), 2 * largest + piece);
  }
}

// With a reorder depth of 0 the bound is 2 * 0 + 1 = 1 picture, so a picture must leave the queue
// as soon as its successor begins.
TEST(H264Memory, IntraRefreshQueuesAtMostTwiceTheReorderDepthPlusOne) {
  const std::vector<uint8_t> stream = h264test::ReadFixture("h264_intra_refresh.264");
  ParserRun run;
  uint32_t most = 0;
  for (size_t at = 0; at < stream.size(); at += 4096) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(4096, stream.size() - at));
    run.parser->PushData(stream.data() + at, n, kMissingTime, kMissingTime, 0);
    most = std::max(most, run.parser->QueuedPictures());
  }
  // The stream declares no reordering.
  EXPECT_LE(most, 1u);
  // Guards the bound above: a parser that queued nothing because it delivered nothing would
  // otherwise pass.
  EXPECT_GT(run.owner.samples.size(), 90u);
}

TEST(H264Memory, RandomBytesAndEndlessUnits) {
  std::mt19937 random(7);
  std::vector<uint8_t> noise(1 << 20);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random() | 1);  // no zero bytes: no start code
  ParserRun run;
  for (size_t at = 0; at < noise.size(); at += 65536) {
    run.parser->PushData(noise.data() + at, 65536, kMissingTime, kMissingTime, 0);
    // One push plus three bytes carried over, the longest beginning a four-byte start code can
    // have at the end of a window.
    EXPECT_LE(run.parser->BufferedBytes(), 65536u + 3);
  }
  // A NAL unit that never ends meets the input limit.
  ParserRun endless;
  endless.parser->SetInputLimit(1 << 20);
  const std::vector<uint8_t> start = {0, 0, 0, 1, 0x65};
  ASSERT_EQ(endless.parser->PushData(start.data(), 5, kMissingTime, kMissingTime, 0), 0);
  int32_t status = 0;
  // The unit's 5 bytes and 16 pushes of 65536 make 1048581, just over the limit of 1048576, so 40
  // rounds are ample and only stop a parser that never reports -29 from looping on.
  for (int i = 0; i < 40 && status == 0; ++i) {
    status = endless.parser->PushData(noise.data(), 65536, kMissingTime, kMissingTime, 0);
  }
  EXPECT_EQ(status, -29);
}

TEST(H264Memory, AllocationFailuresLoseNoSample) {
  const std::vector<uint8_t> all = h264test::ReadFixture("h264_nobframes.264");
  const std::vector<uint8_t> stream(all.begin(), all.begin() + 40000);
  ParserRun reference;
  reference.Push(stream, {4096});
  reference.Finish();
  const size_t expected = reference.owner.samples.size();
  ASSERT_GT(expected, 5u);
  // Steps of three from 1 to 397 move the failure through start-up, input growth and sample
  // cutting without running each index.
  for (uint64_t k = 1; k < 400; k += 3) {
    SCOPED_TRACE(k);
    ParserRun run;
    size_t at = 0;
    {
      testsupport::ScopedAllocationFailure fail(k);
      while (at < stream.size()) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(4096, stream.size() - at));
        const uint32_t held = run.parser->BufferedBytes();
        const int32_t status = run.parser->PushData(stream.data() + at, n, kMissingTime, kMissingTime, 0);
        ASSERT_TRUE(status == 0 || status == -29) << status;
        // When the input could not take the bytes nothing changed; otherwise a failed cut
        // keeps its bytes and is retried by the next call.
        if (status == 0 || run.parser->BufferedBytes() != held) at += n;
        // Leaving the block ends the forced failure, so the remaining bytes are pushed with
        // allocations working again.
        if (status == -29) break;
      }
    }
    for (; at < stream.size(); at += 4096) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(4096, stream.size() - at));
      ASSERT_EQ(run.parser->PushData(stream.data() + at, n, kMissingTime, kMissingTime, 0), 0);
    }
    // If the failure hit the last piece and its bytes were kept, the loop above has nothing left
    // to push. This empty push still gives the postponed cut a call in which to be retried.
    run.parser->PushData(nullptr, 0, kMissingTime, kMissingTime, 0);
    run.Finish();
    EXPECT_EQ(run.owner.samples.size(), expected);
  }
}

}  // namespace
