/*
 * Checks the sample object that parsers fill and hand over: when its duration counts as known, and
 * who holds its bytes as they are copied in, attached, detached or fail to be copied. Each test
 * works on samples of its own, and the steps inside the data test build on each other.
 */
#include "parsers/framework/buffered_sample.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/alloc_fail.h"

namespace {

constexpr int64_t M = kMissingTime;

TEST(BufferedSample, DurationIsKnownOnlyWithBothTimes) {
  // In the last row 1 - INT64_MIN does not fit in 64 bits, so the duration is expected to be
  // missing and not wrapped.
  struct Row {
    int64_t start, stop, duration;
  } rows[] = {{100, 400, 300}, {M, 400, M}, {100, M, M}, {M, M, M}, {INT64_MIN, 1, M}};
  for (const Row& row : rows) {
    CMP4BufferedSample sample(row.start, row.stop);
    EXPECT_EQ(sample.duration, row.duration) << row.start << " " << row.stop;
  }
  CMP4BufferedSampleEx ex(0, 1);
  EXPECT_EQ(ex.parserTime, M);
  EXPECT_EQ(ex.parserDuration, M);
  EXPECT_EQ(ex.pictureClass, 0);
  EXPECT_EQ(ex.sampleIndex, 0u);
}

TEST(BufferedSample, DataCopyAttachAndDetach) {
  CMP4BufferedSample sample;
  // The sample's own address is a marker that is neither null nor a data block, so a write by
  // GetData would show.
  uint8_t* out = reinterpret_cast<uint8_t*>(&sample);
  EXPECT_EQ(sample.GetData(&out), 0u);
  EXPECT_EQ(out, reinterpret_cast<uint8_t*>(&sample)) << "left unchanged without data";
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(sample.SetData(nullptr, 3), -28);
  ASSERT_EQ(sample.SetData(bytes, 3), 0);
  ASSERT_EQ(sample.GetData(&out), 3u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), std::vector<uint8_t>(bytes, bytes + 3));
  EXPECT_NE(out, bytes) << "a copy";
  uint8_t* block = new uint8_t[2]{9, 8};
  // The sample owns the block from here until DetachData passes it on; the raw pointer is kept for
  // comparison only.
  sample.AttachData(SampleBlock(block), 2);
  EXPECT_EQ(sample.GetData(&out), 2u);
  EXPECT_EQ(out, block) << "taken over without a copy";
  SampleBlock detached = sample.DetachData();
  EXPECT_EQ(detached.get(), block);
  EXPECT_EQ(sample.GetSize(), 0u);
}

TEST(BufferedSample, FailedCopyKeepsTheOldBytes) {
  CMP4BufferedSample sample;
  const uint8_t first[] = {1, 2};
  const uint8_t second[] = {3, 4, 5};
  ASSERT_EQ(sample.SetData(first, 2), 0);
  int32_t status;
  {
    // The braces end the forced failure before the checks below run, as those may allocate too.
    testsupport::ScopedAllocationFailure fail(1);
    status = sample.SetData(second, 3);
  }
  EXPECT_EQ(status, -29);
  uint8_t* out = nullptr;
  // SetData must have its new block before it gives up the old one, or these two bytes would be
  // gone.
  ASSERT_EQ(sample.GetData(&out), 2u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
}

}  // namespace
