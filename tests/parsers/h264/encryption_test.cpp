// The H.264 parser with an encryption applier: one protected sub-sample per kept NAL unit,
// the sync signal before a sync sample, one record per sample with the IV it was encrypted
// with, and no sample or record for an access unit the applier fails on.
#include <gtest/gtest.h>

#include <algorithm>

#include "boxes/core/box_settings.h"
#include "tests/parsers/h264/test_support.h"

namespace {

using h264test::ParserRun;
using Bytes = std::vector<uint8_t>;

Bytes Decrypted(Bytes bytes) {
  for (uint8_t& b : bytes) b ^= 0x5A;
  return bytes;
}

std::vector<Bytes> ClearSamples(const Bytes& stream, const mp4_box_settings& settings) {
  ParserRun run;
  run.owner.settings = settings;
  run.Push(stream);
  run.Finish();
  std::vector<Bytes> samples;
  for (const auto& s : run.owner.samples) samples.push_back(parsers_test::SampleBytes(*s));
  return samples;
}

TEST(H264Encryption, OneSubSamplePerKeptNalAndTheSampleIv) {
  const Bytes stream = h264test::ReadFixture("h264_aud_hrd.264");
  // Delimiters and filler dropped: only kept units become sub-samples.
  mp4_box_settings settings{};
  settings.bKeepPS = 1;
  settings.bRemoveFiller = 1;
  const std::vector<Bytes> clear = ClearSamples(stream, settings);
  ASSERT_FALSE(clear.empty());
  for (uint8_t ivSize : {8, 16}) {
    SCOPED_TRACE("IV of " + std::to_string(ivSize) + " bytes");
    parsers_test::FakeApplier applier(ivSize);
    ParserRun run;
    run.owner.settings = settings;
    run.owner.applier = &applier;
    run.Push(stream, {4096});
    run.Finish();
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.owner.samples.size(), clear.size());
    ASSERT_EQ(run.parser->EncryptionRecordCount(), clear.size());
    size_t syncSamples = 0;
    for (size_t i = 0; i < clear.size(); ++i) {
      SCOPED_TRACE("sample " + std::to_string(i));
      EXPECT_EQ(Decrypted(parsers_test::SampleBytes(*run.owner.samples[i])), clear[i]);
      syncSamples += run.owner.samples[i]->sync;
      SampleEncryptionRecord record;
      ASSERT_TRUE(run.parser->TakeEncryptionRecord(&record));
      ASSERT_EQ(record.ivSize, ivSize);
      Bytes iv(ivSize, 0);
      iv[ivSize - 1] = static_cast<uint8_t>(i + 1);
      EXPECT_EQ(Bytes(record.iv, record.iv + ivSize), iv);
      const auto units = h264test::NalUnits(clear[i]);
      ASSERT_EQ(record.subSamples.size(), units.size());
      for (size_t k = 0; k < units.size(); ++k) {
        EXPECT_EQ(record.subSamples[k].clearBytes, 0u);
        EXPECT_EQ(record.subSamples[k].protectedBytes, 4 + units[k].size());
      }
    }
    EXPECT_EQ(std::count(applier.phases.begin(), applier.phases.end(), kDrmPhaseSyncSample),
              static_cast<std::ptrdiff_t>(syncSamples));
    EXPECT_EQ(applier.releases, static_cast<int>(clear.size()));
  }
}

// The applier fails once inside a later access unit: the push reports it, that unit gives no
// sample and no record, and once the applier works again nothing is lost or doubled.
TEST(H264Encryption, FailingProcessUnitGivesNoSampleOrRecord) {
  const Bytes stream = h264test::ReadFixture("h264_bframes.264");
  mp4_box_settings settings{};
  settings.bKeepPS = 1;
  const std::vector<Bytes> clear = ClearSamples(stream, settings);
  struct Row {
    uint32_t phase;
    uint32_t countdown;  // calls of that phase that succeed first
    int32_t result;
    int32_t status;
  } rows[] = {
      {kDrmPhaseSyncSample, 1, -7, -7}, {kDrmPhaseOpenSubSample, 30, -7, -7}, {kDrmPhaseSampleBytesInPlace, 30, 1, -28},
      {kDrmPhaseEndOfSample, 20, -7, -7}, {kDrmPhaseEndOfSample, 20, 2, -28},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("phase " + std::to_string(row.phase) + " result " + std::to_string(row.result));
    parsers_test::FakeApplier applier(16);
    applier.failPhase = row.phase;
    applier.failCountdown = row.countdown;
    applier.failResult = row.result;
    ParserRun run;
    run.owner.settings = settings;
    run.owner.applier = &applier;
    EXPECT_EQ(run.parser->PushData(stream.data(), static_cast<uint32_t>(stream.size()), kMissingTime, kMissingTime, 0),
              row.status);
    const size_t before = run.owner.samples.size() + run.parser->QueuedPictures();
    EXPECT_LT(before, clear.size());
    EXPECT_EQ(run.parser->EncryptionRecordCount(), before);
    applier.failPhase = 0xFFFFFFFF;
    run.Finish();
    ASSERT_EQ(run.owner.samples.size(), clear.size());
    ASSERT_EQ(run.parser->EncryptionRecordCount(), clear.size());
    for (size_t i = 0; i < clear.size(); ++i) {
      EXPECT_EQ(Decrypted(parsers_test::SampleBytes(*run.owner.samples[i])), clear[i]) << "sample " << i;
      SampleEncryptionRecord record;
      ASSERT_TRUE(run.parser->TakeEncryptionRecord(&record));
      EXPECT_EQ(record.subSamples.size(), h264test::NalUnits(clear[i]).size()) << "sample " << i;
    }
  }
}

}  // namespace
