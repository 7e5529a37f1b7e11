/*
 * Adds samples to a table and checks the per-track counts, sizes, durations and constant flags
 * that build up with each addition, then the bitrate and the text dump made from them. AddSample
 * with true also indexes the record by file offset, and a second record at the same offset is
 * refused there but still counted in the track's total size. A record indexed by a default table
 * passes to it, while a table constructed with true leaves its records with the caller.
 */
#include "boxes/sample_tables/samples_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "boxes/core/box_status.h"

using namespace mp4box;

namespace {

// Allocates on the heap because the table takes the record over once it is indexed; after a
// refusal the caller must delete it.
MP4PlacedSample* Record(uint32_t track, uint64_t offset, uint32_t size, double duration) {
  auto* r = new MP4PlacedSample;
  r->trackId = track;
  r->handler = FourCC("vide");
  r->fileOffset = offset;
  r->keyFrameOffset = offset;
  r->size = size;
  r->duration = duration;
  r->frameType = 1;
  return r;
}

}  // namespace

TEST(SamplesTable, StatisticsAndConstantFlags) {
  CMP4SamplesTable table;
  uint8_t constantDuration = 9, constantSize = 9;
  EXPECT_EQ(table.GetTrackFlags(1, &constantDuration, &constantSize), kNullArgument);
  // Durations are compared with a tolerance: 0.0400004 still counts as equal to 0.04, while 0.041
  // below does not.
  for (double d : {0.04, 0.04, 0.0400004}) {
    MP4PlacedSample r{};
    r.trackId = 1;
    r.size = 100;
    r.duration = d;
    EXPECT_EQ(table.AddSample(&r, false), kOk);
  }
  ASSERT_EQ(table.GetTrackFlags(1, &constantDuration, &constantSize), kOk);
  EXPECT_EQ(constantDuration, 1);
  EXPECT_EQ(constantSize, 1);
  MP4PlacedSample longer{};
  longer.trackId = 1;
  longer.size = 100;
  longer.duration = 0.041;
  table.AddSample(&longer, false);
  longer.duration = 0.04;
  table.AddSample(&longer, false);
  table.GetTrackFlags(1, &constantDuration, &constantSize);
  EXPECT_EQ(constantDuration, 0);  // cleared for good
  EXPECT_EQ(table.GetSampleCount(1), 5u);
  // The next number is the count plus one, and 0 for a track that has no samples.
  EXPECT_EQ(table.GetNextSampleNumber(1), 6u);
  EXPECT_EQ(table.GetNextSampleNumber(2), 0u);
  EXPECT_EQ(longer.sampleNumber, 4u);  // numbered when first added
  EXPECT_EQ(table.GetTotalSize(1), 500u);
}

TEST(SamplesTable, Bitrates) {
  CMP4SamplesTable table;
  MP4PlacedSample r{};
  r.trackId = 3;
  r.size = 1000000;
  r.duration = 8.0;
  table.AddSample(&r, false);
  // 1000000 bytes are 8000000 bits; over 8 seconds that is 1000000 bits a second, and divided by
  // the unit of 1000 it is 1000. A unit of 0 gives 0.
  EXPECT_EQ(table.GetBitrate(3, 1000), 1000u);
  EXPECT_EQ(table.GetBitrate(3, 0), 0u);
  MP4PlacedSample still{};
  still.trackId = 4;
  still.size = 10;
  table.AddSample(&still, false);
  EXPECT_EQ(table.GetBitrate(4, 1), 0u);  // no duration
}

TEST(SamplesTable, IndexKeepsTheFirstRecordPerOffset) {
  CMP4SamplesTable table;
  // 5 << 30 is 5368709120, or 140000000 in hex, so an offset cut to 32 bits would show in the
  // dump.
  MP4PlacedSample* first = Record(1, 5ull << 30, 10, 0.04);
  MP4PlacedSample* second = Record(1, 5ull << 30, 20, 0.04);
  EXPECT_EQ(table.AddSample(first, true), kOk);
  EXPECT_EQ(table.AddSample(second, true), kOffsetAlreadyIndexed);
  delete second;  // still the caller's

  char* text = nullptr;
  size_t length = 0;
  FILE* file = open_memstream(&text, &length);
  table.Dump(file);
  // The stream must be closed before text and length are read, and the buffer is then the caller's
  // to free.
  std::fclose(file);
  const std::string dump(text, length);
  free(text);
  EXPECT_NE(dump.find("Offset \t\t5368709120\t(140000000)\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("KFOffset \t5368709120\t(140000000)\n"), std::string::npos);
  EXPECT_NE(dump.find("Size   \t\t10\n"), std::string::npos);
  EXPECT_NE(dump.find("FrameType   I\n"), std::string::npos);
  EXPECT_NE(dump.find("Total video count \t1\n"), std::string::npos);
  EXPECT_NE(dump.find("Track[1]\t\t30\n"), std::string::npos);  // total size of both samples
  EXPECT_NE(dump.find("Track[1] None\n"), std::string::npos);
  table.Clear();
  EXPECT_EQ(table.GetSampleCount(1), 0u);
}

TEST(SamplesTable, BorrowedRecordsStayTheCallers) {
  MP4PlacedSample record{};
  record.fileOffset = 7;
  {
    // The record lives on the stack, so a table that deleted it on destruction would corrupt the
    // heap.
    CMP4SamplesTable table(true);
    EXPECT_EQ(table.AddSample(&record, true), kOk);
  }
  EXPECT_EQ(record.fileOffset, 7u);
}
