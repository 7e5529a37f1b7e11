// The muxer object: output queue, output position and time, state, reorder pieces.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mux/muxer/muxer.h"
#include "support/recording_engine.h"

namespace {

using mp4mux::IMP4Muxer;
using mp4mux::OutputSampleInfo;
using testsupport::ScriptedRecord;

// Gives each test a muxer already initialised over a scripted engine. Records enter through the
// script and the owner interface, as an engine would hand them over, and are then read back
// through the host's interface.
class MuxerObjectTest : public ::testing::Test {
 protected:
  // ResetKeepsTheRunStartOverGivesItUp also calls this by hand for each of its cases, so it must
  // work on a fixture that has been used before.
  void SetUp() override {
    muxer.reset(mp4mux::CreateMuxer(script.factory()));
    ASSERT_TRUE(muxer);
    ASSERT_EQ(muxer->Init(), 0);
    owner = dynamic_cast<mp4mux::IMuxEngineOwner*>(muxer.get());
    ASSERT_NE(owner, nullptr);
  }

  uint64_t Position() {
    mp4mux::MuxStatistics statistics;
    EXPECT_EQ(muxer->GetStatistic(&statistics), 0);
    return statistics.output_position;
  }

  // Declared before the muxer so that it is destroyed after it: the engine made by its factory
  // reports to this script, even while it is being destroyed.
  testsupport::RecordingEngineScript script;
  std::unique_ptr<IMP4Muxer> muxer;
  // A second interface of the object that `muxer` owns, so it is not deleted here. It dangles
  // after `muxer.reset()` until SetUp casts again.
  mp4mux::IMuxEngineOwner* owner = nullptr;
};

TEST_F(MuxerObjectTest, OnlyAppendedBytesMoveThePosition) {
  ScriptedRecord reorder;
  reorder.reorder_size = 1000;
  // Only the first and last records count, 10 + 5 = 15. The records with a file offset (4 bytes at
  // 2, 72 bytes at 15), the one with a third value and the 1000-byte reorder record are queued as
  // well but leave the position alone.
  const ScriptedRecord records[] = {
      {std::vector<uint8_t>(10)}, {std::vector<uint8_t>(4), 2}, {std::vector<uint8_t>(6), 0, 0xF0817},
      {std::vector<uint8_t>(72), 15}, reorder, {std::vector<uint8_t>(5)}};
  for (const ScriptedRecord& record : records) script.Queue(*owner, record);
  EXPECT_EQ(Position(), 15u);
  EXPECT_EQ(owner->OutputPosition(), 15u);
  // The destructor releases the records still queued.
}

TEST_F(MuxerObjectTest, OnlyKnownTimeSpansCount) {
  const int64_t no_time = MP4MUX_NO_TIME;
  ScriptedRecord timed{{1}};
  // The span is 35000000 - 10000000 = 25000000 units, and 10000000 units make a second, hence 2.5.
  timed.has_time = true;
  timed.start = 10000000;
  timed.stop = 35000000;
  script.Queue(*owner, timed);
  // The same record with both ends unknown must add nothing; taken as numbers, these ends would
  // swamp the 2.5 seconds.
  timed.start = -no_time;
  timed.stop = no_time;
  script.Queue(*owner, timed);
  mp4mux::MuxStatistics statistics;
  ASSERT_EQ(muxer->GetStatistic(&statistics), 0);
  EXPECT_DOUBLE_EQ(statistics.seconds, 2.5);
}

TEST_F(MuxerObjectTest, QueueStatusAndState) {
  OutputSampleInfo info;
  EXPECT_EQ(muxer->GetOutputSampleInfo(&info), mp4mux::kOutputNone);
  EXPECT_EQ(muxer->GetOutputSampleInfo(nullptr), -30);
  EXPECT_EQ(muxer->GetOutputStatus(), mp4mux::kOutputNone);
  EXPECT_EQ(muxer->GetState(), uint32_t(mp4mux::kMuxInitialised));
  // With one announced stream, a single EndOfStream ends the whole input, and the engine then
  // queues the two records set below.
  script.announced_streams = 1;
  script.records_at_finish = {{{1, 2}, 0}, {{3}, 9}};
  EXPECT_EQ(muxer->EndOfStream(1), 0);
  EXPECT_EQ(muxer->GetOutputStatus(), mp4mux::kOutputWaiting);
  EXPECT_NE(muxer->GetState(), uint32_t(mp4mux::kMuxFinished));  // records still wait
  ASSERT_EQ(muxer->GetOutputSampleInfo(&info), 0);
  EXPECT_EQ(info.size, 2u);
  const uint8_t* data = nullptr;
  ASSERT_EQ(muxer->GetOutputSampleData(&data), 0);
  EXPECT_EQ(data[1], 2);
  // Info and data both speak of the front record until this release, which moves the queue on to
  // the record at offset 9.
  muxer->ReleaseOutputSample();
  ASSERT_EQ(muxer->GetOutputSampleInfo(&info), 0);
  EXPECT_EQ(info.file_offset, 9u);
  muxer->ReleaseOutputSample();
  EXPECT_EQ(muxer->GetState(), uint32_t(mp4mux::kMuxFinished));
  // The engine is told the size of each record as it is released: 2 bytes, then 1.
  EXPECT_EQ(script.consumed, (std::vector<uint64_t>{2, 1}));
}

TEST_F(MuxerObjectTest, ReorderRecordIsHandedOutInPieces) {
  // Two whole pieces of 1048576 bytes and a last one of 10. The one-byte record queued behind
  // shows where the unread rest goes.
  script.reorder_payload.assign(2 * 1048576 + 10, 0x5A);
  ScriptedRecord reorder;
  reorder.reorder_size = script.reorder_payload.size();
  script.Queue(*owner, reorder);
  script.Queue(*owner, {{7}});
  std::vector<uint8_t> buffer(1048576);
  OutputSampleInfo info;
  ASSERT_EQ(muxer->GetOutputSampleInfo(&info), 0);
  EXPECT_TRUE(info.from_reorder_file);
  EXPECT_EQ(info.size, 1048576u);
  // The refusal must not use up the piece: the next call, with a large enough buffer, still gets
  // it.
  EXPECT_EQ(muxer->ReadReorderedSample(buffer.data(), 10), -30);  // too small for the piece
  ASSERT_EQ(muxer->ReadReorderedSample(buffer.data(), buffer.size()), 0);
  ASSERT_EQ(muxer->GetOutputSampleInfo(&info), 0);
  EXPECT_FALSE(info.from_reorder_file);  // the rest went to the end of the queue
  muxer->ReleaseOutputSample();
  ASSERT_EQ(muxer->ReadReorderedSample(buffer.data(), buffer.size()), 0);
  ASSERT_EQ(muxer->GetOutputSampleInfo(&info), 0);
  EXPECT_EQ(info.size, 10u);
  ASSERT_EQ(muxer->ReadReorderedSample(buffer.data(), buffer.size()), 0);
  EXPECT_EQ(muxer->GetOutputStatus(), mp4mux::kOutputNone);
  // The order of consumption shows the queueing: first piece, the single byte that was waiting
  // behind it, second piece, last 10 bytes.
  EXPECT_EQ(script.consumed, (std::vector<uint64_t>{1048576, 1, 1048576, 10}));
}

TEST_F(MuxerObjectTest, KeptBytesGoWithTheirInput) {
  // The engine answers the first sample with 11, which AddSample still reports as 0 while the
  // muxer keeps the two bytes for the stream's next sample.
  script.add_sample_statuses = {11};
  const uint8_t first[] = {1, 2}, second[] = {3};
  uint32_t id = 0;
  mp4_data_record record{first, 2, nullptr, 0};
  ASSERT_EQ(muxer->AddSample(&id, &record, nullptr), 0);
  muxer->DropKeptBytes(&id);
  record = {second, 1, nullptr, 0};
  ASSERT_EQ(muxer->AddSample(&id, &record, nullptr), 0);
  // Without the drop, the kept bytes would come first and the engine would see 1, 2, 3, as it does
  // after a plain Reset in the next test.
  EXPECT_EQ(script.streams[id].bytes, std::vector<uint8_t>{3});
}

// Reset, which the host may ask for in the middle of a run, resets the statistics and the
// engine only: the queued records and kept bytes stay, and so does an engine that refuses.
// StartOver gives up the file under way, finished or not: its records and kept bytes go, the
// object is initialised again, and an engine that cannot start over goes.
TEST_F(MuxerObjectTest, ResetKeepsTheRunStartOverGivesItUp) {
  // The operation is a member pointer, so both calls go through the same steps and differ only in
  // what is expected afterwards.
  const struct {
    const char* name;
    int32_t (IMP4Muxer::*operation)();
    bool finished;
    int32_t engine_answer;
  } cases[] = {
      {"reset", &IMP4Muxer::Reset, false, 0},
      {"refused reset", &IMP4Muxer::Reset, false, -25},
      {"start over", &IMP4Muxer::StartOver, false, 0},
      {"start over when finished", &IMP4Muxer::StartOver, true, 0},
      {"refused start over", &IMP4Muxer::StartOver, false, -25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old muxer has to go before the script is replaced, because its engine still reports to
    // it. The fresh script then counts destroyed engines from 0.
    muxer.reset();
    script = testsupport::RecordingEngineScript();
    SetUp();
    script.add_sample_statuses = {11};  // the stream is not settled: its bytes are kept
    const uint8_t kept[] = {1, 2}, next[] = {3};
    uint32_t id = 7;
    mp4_data_record record{kept, 2, nullptr, 0};
    ASSERT_EQ(muxer->AddSample(&id, &record, nullptr), 0);
    script.Queue(*owner, {std::vector<uint8_t>(10)});
    // Once the only stream has ended and the queued record is released, the muxer is finished;
    // StartOver must work from that state too.
    if (c.finished) {
      script.announced_streams = 1;
      ASSERT_EQ(muxer->EndOfStream(id), 0);
      muxer->ReleaseOutputSample();
      ASSERT_EQ(muxer->GetState(), uint32_t(mp4mux::kMuxFinished));
    }
    script.reset_status = c.engine_answer;
    EXPECT_EQ((muxer.get()->*c.operation)(), c.engine_answer);
    // Refused reset: run and engine both stay. Refused start over: both go, so one engine is
    // destroyed and the state falls back to created.
    const bool run_kept = c.operation == &IMP4Muxer::Reset;
    const bool engine_kept = run_kept || c.engine_answer == 0;
    // Zero even where the 10-byte record is still queued: bytes count when they are queued, not
    // when they are released, so the reset clears them for good.
    EXPECT_EQ(Position(), 0u);
    EXPECT_EQ(script.engines_destroyed, engine_kept ? 0 : 1);
    OutputSampleInfo info;
    if (run_kept) {
      ASSERT_EQ(muxer->GetOutputSampleInfo(&info), 0);
      EXPECT_EQ(info.size, 10u);
    } else {
      EXPECT_EQ(muxer->GetOutputSampleInfo(&info), mp4mux::kOutputNone);
    }
    EXPECT_EQ(muxer->GetState(), uint32_t(engine_kept ? mp4mux::kMuxInitialised : mp4mux::kMuxCreated));
    record = {next, 1, nullptr, 0};
    // With the engine gone, the muxer object still answers, but samples and stream ends get -25.
    EXPECT_EQ(muxer->AddSample(&id, &record, nullptr), engine_kept ? 0 : -25);
    EXPECT_EQ(muxer->EndOfStream(id), engine_kept ? 0 : -25);
    if (engine_kept) {
      // After Reset the kept 1, 2 are put in front of the new 3; after StartOver only the 3
      // arrives.
      EXPECT_EQ(script.streams[7].bytes, run_kept ? (std::vector<uint8_t>{1, 2, 3}) : std::vector<uint8_t>{3});
    }
  }
}

TEST_F(MuxerObjectTest, MissingArgumentsAndDumpFailures) {
  EXPECT_EQ(muxer->SetSettings(nullptr), -30);
  EXPECT_EQ(muxer->GetSettings(nullptr), -30);
  EXPECT_EQ(muxer->GetStatistic(nullptr), -30);
  EXPECT_EQ(muxer->AddStreamInfo(nullptr, nullptr), -30);
  EXPECT_EQ(muxer->SetStreamSettings(nullptr), -30);
  // The directory does not exist, so the file cannot be opened, which has its own code apart from
  // the -30 for missing arguments.
  EXPECT_EQ(muxer->DumpToFile("/nonexistent/dir/dump.txt"), -28);
  uint32_t id = 0;
  // The stream id is required even here; with an id given, a missing record alone is no error.
  EXPECT_EQ(muxer->AddSample(nullptr, nullptr, nullptr), -30);
  EXPECT_EQ(muxer->AddSample(&id, nullptr, nullptr), 0);  // a flush
  EXPECT_EQ(script.flush_calls, 1u);
}

// The engine's own failure code comes back from Init unchanged, and the object stays in the
// created state instead of becoming initialised.
TEST_F(MuxerObjectTest, EngineLessMuxerAnswersNoEngine) {
  script.init_status = -29;
  std::unique_ptr<IMP4Muxer> failed(mp4mux::CreateMuxer(script.factory()));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->Init(), -29);
  EXPECT_EQ(failed->GetState(), uint32_t(mp4mux::kMuxCreated));
}

}  // namespace
