// Stream buffers and the buffers manager against a fake engine: chunk and fragment rules,
// pacing marks, the ready set, the parser factory and the collected fragments.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "boxes/core/box_settings.h"
#include "mux/buffers/buffers_manager.h"
#include "mux/buffers/buffers_test_support.h"
#include "mux/buffers/parser_factory.h"
#include "mux/buffers/stream_buffer_collect.h"
#include "parsers/amr/parser.h"
#include "parsers/direct/parser_direct.h"
#include "parsers/framework/media_time.h"
#include "parsers/h264/parser.h"
#include "support/alloc_fail.h"

namespace {

using namespace bufferstest;

// Both stamps are missing here, so the buffer falls back on the parser's fields: start 1000000,
// and stop 1000000 + 400000 = 1400000. The sample is read after AddSample, which works because the
// buffer still holds it at that point.
TEST(StreamBuffer, MissingStopComesFromParserClock) {
  Fixture f;
  CMP4Buffer* buffer = f.Add(Record(1, "vide", "h264"), 400000);
  ASSERT_NE(buffer, nullptr);
  auto* sample = new CMP4BufferedSampleEx(kMissingTime, kMissingTime);
  sample->parserTime = 1000000;
  sample->parserDuration = 400000;
  ASSERT_EQ(buffer->AddSample(sample), 0);
  EXPECT_EQ(sample->start, 1000000);
  EXPECT_EQ(sample->stop, 1400000);
  EXPECT_EQ(sample->duration, 400000);
}

TEST(StreamBuffer, DurationStaysMissingWithoutBothTimes) {
  // A stop of 5 without a start gives no span, so the duration is the missing marker and not 5.
  CMP4BufferedSample sample(kMissingTime, 5);
  EXPECT_EQ(sample.duration, kMissingTime);
  Fixture f;
  CMP4Buffer* buffer = f.Add(Record(2, "soun", "h264"), 213333);
  ASSERT_EQ(buffer->AddSample(Sample(0, 200)), 0);
  // Without any time the sample counts as the mean so far, in every sum.
  ASSERT_EQ(buffer->AddSample(new CMP4BufferedSample(kMissingTime, kMissingTime)), 0);
  // The first sample lasts 200, so the mean is 200 and the timeless one adds another 200, giving
  // 400 in both sums.
  EXPECT_EQ(buffer->GetTotalDuration(), 400);
  EXPECT_EQ(buffer->GetAccumulatedDuration(), 400);
}

TEST(StreamBuffer, TenthSampleCompletesASampleCountChunk) {
  Fixture f;
  CMP4Buffer* video = f.Add(Record(1, "vide", "h264"), 400000);
  ASSERT_EQ(video->GetChunkMode(), kChunkBySampleCount);
  // The fake engine's default is ten frames per chunk, so nine samples stay one short.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(video->AddSample(Sample(i * 400000, 400000)), 0);
  EXPECT_FALSE(video->IsReady());
  ASSERT_EQ(video->AddSample(Sample(9 * 400000, 400000)), 0);
  EXPECT_TRUE(video->IsReady());
  EXPECT_TRUE(f.manager->HasMarks());
  // The due time is the end of the completed chunk: ten samples of 400000 starting at 0 end at
  // 4000000.
  EXPECT_EQ(f.manager->NextDueTime(1), 4000000);
  uint32_t count = 0, bytes = 0;
  ASSERT_EQ(video->GetChunkInfo(&count, &bytes, 0), 0);
  EXPECT_EQ(count, 10u);
  // Sample() makes 100 bytes unless told otherwise, so ten samples are 1000 bytes.
  EXPECT_EQ(bytes, 1000u);
}

// Every chunk of the lead pushes a mark; the first one decides the due time of all chunks, so
// a long stream's marks are not kept.
TEST(StreamBuffer, LaterMarksKeepTheFirstChunksDueTime) {
  Fixture f;
  f.Add(Record(1, "vide", "h264"), 400000);
  f.manager->PushMark(4000000, 1);
  // Each of these marks is later than the first, up to 4100000, so a manager that answered with
  // the newest mark would fail the check below.
  for (int64_t i = 1; i <= 100000; ++i) f.manager->PushMark(4000000 + i, 1);
  EXPECT_TRUE(f.manager->HasMarks());
  EXPECT_EQ(f.manager->NextDueTime(1), 4000000);
}

TEST(StreamBuffer, SamplesPerChunkZeroDoesNotDivideByZero) {
  Fixture f;
  // The chunk rule works with this count, so zero needs its own answer: a single sample already
  // completes a chunk.
  f.engine.framesPerChunk = 0;
  CMP4Buffer* video = f.Add(Record(1, "vide", "h264"), 400000);
  ASSERT_EQ(video->AddSample(Sample(0, 400000)), 0);
  EXPECT_TRUE(video->IsReady());
}

TEST(StreamBuffer, SonyPcmChunkIsDueWithinHalfAFrame) {
  struct Case {
    int64_t held;
    bool due;
  };
  // Half of a 333667 frame is about 166833. Holding 3200000 leaves 136667 to the due 3336667,
  // which is within the half frame. Holding 3000000 leaves 336667, which is not.
  for (const Case& c : {Case{3200000, true}, Case{3000000, false}}) {
    Fixture f;
    f.engine.settings.bIsSonyPcm = 1;
    mp4_stream_info audio = Record(2, "soun", "h264");
    // The period is in seconds, while the frame duration passed to Add counts 100 ns: 0.0333667 s
    // is 333667.
    audio.frame_period = 0.0333667;
    CMP4Buffer* buffer = f.Add(audio, 333667);
    f.manager->PushMark(3336667, 1);
    buffer->SetDueDuration(3336667);
    ASSERT_EQ(buffer->AddSample(Sample(0, c.held)), 0);
    EXPECT_EQ(buffer->IsReady(), c.due) << c.held;
  }
}

TEST(StreamBuffer, AudioFragmentsAreCutAtTheMarkWithCarry) {
  Fixture f;
  f.engine.settings.fragmented = 1;
  f.engine.settings.compatibilityProfile = 9;
  CMP4Buffer* audio = f.Add(Record(2, "soun", "h264"), 213333);
  // The mark is set before any audio arrives and gives the fragment length to aim for, 2 s.
  f.manager->PushMark(20000000, 1);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(audio->AddSample(Sample(i * 213333, 213333)), 0);
  GroupRecord first;
  ASSERT_TRUE(audio->GetFragmentInfo(false, &first));
  // 93 samples last 19839969, short of the mark, and the 94th brings the sum to 20053302. The
  // fragment is cut after the first sample that reaches the mark.
  EXPECT_EQ(first.count, 94u);
  EXPECT_EQ(first.duration, 20053302);
  audio->PopFragment();
  // PopFragment takes away the fragment's record but not its samples, so the 94 samples are
  // released one by one before the next fragment is read.
  for (int i = 0; i < 94; ++i) audio->ReleaseSample(true);
  GroupRecord second;
  ASSERT_TRUE(audio->GetFragmentInfo(false, &second));
  // The first fragment ran 53302 past the mark, and the second owes that much less: 20000000 -
  // 53302 = 19946698. It may exceed this by less than one sample, so cutting errors do not add up
  // over a long stream.
  EXPECT_GE(second.duration, 19946698);
  EXPECT_LT(second.duration, 19946698 + 213333);
}

TEST(StreamBuffer, MaxBitrateIsExactInIntegers) {
  Fixture f;
  CMP4Buffer* buffer = f.Add(Record(1, "vide", "h264"), 400000);
  // 1000 bytes in 10000000 units of 100 ns, which is one second, are 8000 bits per second.
  buffer->UpdateMaxBitrate(1000, 10000000);
  EXPECT_EQ(buffer->GetMaxBitrate(), 8000u);
  // 2^40 bytes in a single unit is far beyond 32 bits, so the rate stops at UINT32_MAX and must
  // not wrap to a small number.
  buffer->UpdateMaxBitrate(UINT64_C(1) << 40, 1);
  EXPECT_EQ(buffer->GetMaxBitrate(), UINT32_MAX);
  // A duration of zero gives no rate. The call must not divide by it and leaves the maximum as it
  // was.
  buffer->UpdateMaxBitrate(1000, 0);
  EXPECT_EQ(buffer->GetMaxBitrate(), UINT32_MAX);
}

TEST(BuffersManager, FactoryTable) {
  struct Case {
    const char* codec;
    double timescale;
    double rate;
    int32_t status;
    int64_t fixedDuration;
  };
  // A rate may arrive scaled: 2997 is read as 29.97 fps and 25000 as 25 fps, so a frame lasts
  // 333667 or 400000. With an input timescale of 0 the parser gets no fixed duration, whatever the
  // rate.
  const Case cases[] = {{"avc ", 0.0, 2997, 0, 0},   {"avc ", 1.0, 2997, 0, 333667},
                        {"h264", 1.0, 25000, 0, 400000}, {"mp4v", 0.0, 25, -25, 0},
                        {"xyz ", 0.0, 25, -25, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    Fixture f;
    f.engine.settings.inputVideoTimescale = c.timescale;
    mp4_stream_info r = Record(1, "vide", "h264", c.rate);
    // FourCC takes a character array of known length, and c.codec is a pointer, so the code is
    // packed here by hand, first character in the top byte. The casts through uint8_t keep a
    // negative char from spreading its sign into the other bytes.
    r.codec = (uint32_t(uint8_t(c.codec[0])) << 24) | (uint32_t(uint8_t(c.codec[1])) << 16) |
              (uint32_t(uint8_t(c.codec[2])) << 8) | uint32_t(uint8_t(c.codec[3]));
    EXPECT_EQ(f.manager->RegisterStream(r, 400000), c.status == 0 ? 0 : -25);
    CMP4Buffer* buffer = f.manager->GetBuffer(1);
    EXPECT_EQ(buffer != nullptr, c.status == 0);
    // A refused codec must leave no buffer, so there is no parser to look at in those rows.
    if (!buffer) continue;
    auto* parser = dynamic_cast<CMP4StreamParserH264*>(buffer->GetParser());
    ASSERT_NE(parser, nullptr);
    // One unit of tolerance covers the rounding of periods that are not whole, such as 10000000 /
    // 29.97.
    EXPECT_NEAR(static_cast<double>(parser->GetFixedFrameDuration()), static_cast<double>(c.fixedDuration), 1.0);
  }
}

// Subtitle and timecode streams take the host's samples whatever their codec; AMR is cut by
// its parser unless the host described the stream (then it cuts the frames itself).
TEST(BuffersManager, FactoryRoutesHostCutStreams) {
  enum Kind { kSub, kDirect, kAmr };
  const struct {
    mp4_stream_info record;
    StreamOrigin origin;
    Kind kind;
  } cases[] = {
      {Record(1, "subt", "subt"), StreamOrigin::kDetected, kSub},
      {Record(1, "subt", "h264"), StreamOrigin::kHostRecord, kSub},
      {Record(1, "tmcd", "tmcd"), StreamOrigin::kHostRecord, kDirect},
      {Record(1, "soun", "amr "), StreamOrigin::kDetected, kAmr},
      {Record(1, "soun", "amr "), StreamOrigin::kHostRecord, kDirect},
  };
  for (const auto& c : cases) {
    Fixture f;
    ASSERT_EQ(f.manager->RegisterStream(c.record, 200000, c.origin), 0);
    CMP4StreamParserBase* parser = f.manager->GetBuffer(1)->GetParser();
    // The three casts are compared in both directions, so a row fails when its parser is of the
    // wrong kind and also when it passes for two kinds. The two "amr " rows differ in their origin
    // alone.
    EXPECT_EQ(dynamic_cast<CMP4StreamParserSub*>(parser) != nullptr, c.kind == kSub);
    EXPECT_EQ(dynamic_cast<CMP4StreamParserDirect*>(parser) != nullptr, c.kind == kDirect);
    EXPECT_EQ(dynamic_cast<CMP4StreamParserAMR*>(parser) != nullptr, c.kind == kAmr);
  }
}

TEST(BuffersManager, ChunkModeTable) {
  struct Case {
    uint8_t fragmented;
    uint32_t profile;
    const char* handler;
    uint32_t mode;
    bool collected;
  };
  // Fragmenting changes the mode of video but not of subtitles or sound: subtitles go by sample
  // count and sound by duration. Profiles 9 and 10 additionally move fragmented video from groups
  // to collected fragments, which also need the CCollectBuffered class.
  const Case cases[] = {{0, 0, "vide", kChunkBySampleCount, false}, {0, 0, "soun", kChunkByDuration, false},
                        {1, 0, "vide", kChunkByGroup, false},       {1, 9, "vide", kChunkCollected, true},
                        {1, 10, "vide", kChunkCollected, true},     {1, 0, "subt", kChunkBySampleCount, false},
                        {1, 0, "soun", kChunkByDuration, false}};
  for (const Case& c : cases) {
    Fixture f;
    f.engine.settings.fragmented = c.fragmented;
    f.engine.settings.compatibilityProfile = c.profile;
    // The codec stays h264 in all rows and the handler is overwritten below, so the mode is shown
    // to follow the handler and the settings, not the codec.
    mp4_stream_info r = Record(1, "vide", "h264");
    r.handler = (uint32_t(uint8_t(c.handler[0])) << 24) | (uint32_t(uint8_t(c.handler[1])) << 16) |
                (uint32_t(uint8_t(c.handler[2])) << 8) | uint32_t(uint8_t(c.handler[3]));
    CMP4Buffer* buffer = f.Add(r, 400000);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetChunkMode(), c.mode) << c.handler << " profile " << c.profile;
    EXPECT_EQ(dynamic_cast<CCollectBuffered*>(buffer) != nullptr, c.collected);
  }
}

TEST(BuffersManager, OutputStartWithoutBuffersAndPushWithoutBuffer) {
  Fixture f;
  EXPECT_EQ(f.manager->OnOutputStarted(), 0);
  // An unknown track has different answers by call: -30 from Push and -25 from SetEnded. Starting
  // the output without buffers is no error.
  EXPECT_EQ(f.manager->Push(1, nullptr, 0, 0, 0), -30);
  EXPECT_EQ(f.manager->SetEnded(1), -25);
}

// Each allocation of the registration failing in turn is memory running out (-29), never an
// unsupported stream, and leaves no buffer behind.
TEST(BuffersManager, RegistrationWithoutMemoryIsNoMemory) {
  struct Case {
    const char* name;
    uint32_t profile;       // 9 collects fragments
    uint8_t bufferingMode;  // 1: time control
  };
  for (const Case& c : {Case{"plain", 0, 0}, Case{"collected", 9, 0}, Case{"time control", 0, 1}}) {
    // The loop has no upper bound of its own. It ends at the first k beyond the last allocation of
    // a registration, where nothing fails and the status is 0. A new fixture for each k keeps one
    // failure from affecting the next.
    for (uint64_t k = 1;; ++k) {
      SCOPED_TRACE(std::string(c.name) + " allocation " + std::to_string(k));
      Fixture f;
      f.engine.settings.fragmented = c.profile != 0;
      f.engine.settings.compatibilityProfile = c.profile;
      f.engine.settings.bufferingMode = c.bufferingMode;
      int32_t status = 0;
      {
        // The failure is armed for this block alone, so allocations of the fixture, the trace text
        // and the assertions are neither counted nor failed.
        testsupport::ScopedAllocationFailure fail(k);
        status = f.manager->RegisterStream(Record(1, "vide", "h264"), 400000);
      }
      if (status == 0) {
        EXPECT_NE(f.manager->GetBuffer(1), nullptr);
        break;
      }
      EXPECT_EQ(status, -29);
      EXPECT_EQ(f.manager->GetBuffer(1), nullptr);
    }
  }
}

// Holds its bytes until the end, where the last cut runs out of memory.
class FailingFinalParser : public CMP4StreamParserBase {
 public:
  using CMP4StreamParserBase::CMP4StreamParserBase;
  // Parse(false) succeeds, so the failure shows up at the final cut alone. The counter tells how
  // often a buffer was really flushed, which the status cannot.
  int32_t Parse(bool final) override {
    if (final) ++finalCuts;
    return final ? -29 : 0;
  }
  int finalCuts = 0;
};

// A buffer whose parser fails at the end reports it, and so does the flush of all buffers,
// which still flushes every other buffer.
TEST(BuffersManager, FlushPassesUpAParsersFailure) {
  Fixture f;
  CMP4Buffer* first = f.Add(Record(1, "vide", "h264"), 400000);
  CMP4Buffer* second = f.Add(Record(2, "soun", "aac "), 213333);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // These parsers take the place of the ones the factory attached on registration. The test keeps
  // the pointers to read the counters later, so it relies on the parsers outliving both flushes.
  auto* failing = new FailingFinalParser(first);
  auto* other = new FailingFinalParser(second);
  first->AttachParser(failing);
  second->AttachParser(other);
  EXPECT_EQ(first->EndOfStream(), -29);
  EXPECT_EQ(f.manager->FlushAll(), -29);
  // The failing parser is cut once by EndOfStream and once by FlushAll. The second parser's single
  // cut comes from FlushAll, which shows that the first failure did not end the loop over the
  // buffers.
  EXPECT_EQ(failing->finalCuts, 2);
  EXPECT_EQ(other->finalCuts, 1);
}

TEST(BuffersManager, ReadySetAlternatesAndPushReportsReady) {
  Fixture f;
  // With one frame per chunk a single sample makes a buffer ready, so one sample in a and one in b
  // are enough.
  f.engine.framesPerChunk = 1;
  CMP4Buffer* a = f.Add(Record(1, "vide", "h264"), 400000);
  CMP4Buffer* b = f.Add(Record(3, "vide", "avc "), 400000);
  a->AddSample(Sample(0, 400000));
  b->AddSample(Sample(0, 400000));
  // Samples were added to the buffers directly and not through Push, so the manager has to be told
  // to look at them before the ready set is counted.
  f.manager->ProcessBuffers();
  EXPECT_EQ(f.manager->ReadyCount(), 2u);
  CMP4Buffer* first = f.manager->NextReady();
  CMP4Buffer* second = f.manager->NextReady();
  // Which buffer comes first is left open. The test holds the manager to taking turns: first,
  // second, then first again.
  EXPECT_NE(first, second);
  EXPECT_EQ(f.manager->NextReady(), first);
  f.manager->RemoveStream(3);
  // After track 3 is gone the turn has to come back to the one buffer left, and must not land on
  // the removed one.
  EXPECT_EQ(f.manager->NextReady(), a);
  EXPECT_EQ(f.manager->NextReady(), a);
}

TEST(BuffersManager, AudioOnlyChunksByFrames) {
  Fixture f;
  CMP4Buffer* audio = f.Add(Record(2, "soun", "h264"), 213333);
  // Without a video stream the audio sets its own pace of ten frames, 2133330. This is known
  // before any sample has arrived.
  EXPECT_EQ(f.manager->NextDueTime(2), 10 * 213333);
  for (int i = 0; i < 9; ++i) audio->AddSample(Sample(i * 213333, 213333));
  // Nine frames reach 1919997, which is one frame short of the due time.
  EXPECT_FALSE(audio->IsReady());
  audio->AddSample(Sample(9 * 213333, 213333));
  EXPECT_TRUE(audio->IsReady());
}

TEST(BuffersManager, H264StreamReachesTheReadySet) {
  const std::vector<uint8_t> stream = ReadFixture("h264_bframes.264");
  Fixture f;
  f.engine.settings.bKeepPS = 1;
  CMP4Buffer* video = f.Add(Record(1, "vide", "h264"), 400000);
  int readyPushes = 0;
  // Pieces of 4096 bytes ignore the stream's own structure, so units are split between pushes and
  // the parser has to carry the remainder over. The last piece is shorter.
  for (size_t at = 0; at < stream.size(); at += 4096) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(4096, stream.size() - at));
    const int32_t status = f.manager->Push(1, stream.data() + at, n, kMissingTime, kMissingTime);
    ASSERT_GE(status, 0);
    // Push answers 10 when a buffer has become ready and 0 when more input is needed. Both are
    // successes, hence the check for negative values above.
    readyPushes += status == 10 ? 1 : 0;
  }
  // The parser may still hold the end of the stream, so the count of 75 is taken after the flush.
  EXPECT_EQ(f.manager->FlushAll(), 0);
  EXPECT_GT(readyPushes, 0);
  uint32_t count = 0, bytes = 0;
  video->GetQueuedInfo(&count, &bytes);
  EXPECT_EQ(count, 75u);
  EXPECT_EQ(video->PeekPendingEntry(), 25u);
  EXPECT_EQ(video->GetStreamConstant(), 1u);
}

// The samples one manager makes of the stream.
std::vector<SampleView> RunManager(const std::vector<uint8_t>& stream, uint32_t keepPs) {
  Fixture f;
  f.engine.settings.bKeepPS = keepPs;
  f.engine.settings.bKeepAUDelimiter = 1;
  CMP4Buffer* video = f.Add(Record(1, "vide", "h264"), 400000);
  for (size_t at = 0; at < stream.size(); at += 4096) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(4096, stream.size() - at));
    // GoogleTest's ASSERT macros need a function returning void, so this helper uses EXPECT and
    // goes on after a failure.
    EXPECT_GE(f.manager->Push(1, stream.data() + at, n, kMissingTime, kMissingTime), 0);
  }
  EXPECT_EQ(f.manager->FlushAll(), 0);
  return Drain(video);
}

// Every allocation made while the stream is pushed fails once in turn: pushes report 0, 10
// or -29, and what comes out is what a run without failures gives. A push refused whole
// (nothing taken) is pushed again.
TEST(BuffersManager, AllocationFailureSweepLosesNoSample) {
  const std::vector<uint8_t> stream = ReadFixture("h264_bframes.264");
  // The reference run uses the same two settings as the runs below. With others the samples could
  // differ without any loss.
  const std::vector<SampleView> expected = RunManager(stream, 1);
  for (uint64_t k = 1;; ++k) {
    SCOPED_TRACE(k);
    Fixture f;
    f.engine.settings.bKeepPS = 1;
    f.engine.settings.bKeepAUDelimiter = 1;
    CMP4Buffer* video = f.Add(Record(1, "vide", "h264"), 400000);
    auto* parser = dynamic_cast<CMP4StreamParserH264*>(video->GetParser());
    ASSERT_NE(parser, nullptr);
    // Armed after the fixture and the buffer exist, so k counts allocations from the first push
    // on.
    testsupport::FailNthAllocation(k);
    for (size_t at = 0; at < stream.size();) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(4096, stream.size() - at));
      // The parser's fill level before the push is what tells a refused piece from one that was
      // taken before the failure.
      const uint32_t held = parser->BufferedBytes();
      const int32_t status = f.manager->Push(1, stream.data() + at, n, kMissingTime, kMissingTime);
      ASSERT_TRUE(status == 0 || status == 10 || status == -29) << status;
      // On -29 with an unchanged level nothing was taken, and the same 4096 bytes are offered
      // again. If the level moved, the bytes are already inside, and pushing them again would
      // double them. The injected failure happens once, so the retry can go through.
      if (status != -29 || parser->BufferedBytes() != held) at += n;
    }
    // The flag is read before disarming, and disarming comes before the flush, so the flush and
    // the drain run with normal memory.
    const bool hit = testsupport::AllocationFailureHit();
    testsupport::DisarmAllocationFailure();
    EXPECT_EQ(f.manager->FlushAll(), 0);
    ASSERT_TRUE(Drain(video) == expected);
    // When k lies past the last allocation of the pushes nothing was hit, and the sweep is
    // complete. The comparison above has then also covered a run without failure.
    if (!hit) break;
  }
}

// Settings live in each engine: two managers with different KeepPS, run at the same time on
// two threads, each give what they give alone.
TEST(BuffersManager, TwoManagersOnTwoThreadsMatchSoloRuns) {
  const std::vector<uint8_t> stream = ReadFixture("h264_bframes.264");
  const std::vector<SampleView> soloDropping = RunManager(stream, 0);
  const std::vector<SampleView> soloKeeping = RunManager(stream, 1);
  ASSERT_EQ(soloDropping.size(), 75u);
  // The two settings must give different samples. If they gave the same, one manager using the
  // other's setting would go unnoticed.
  ASSERT_NE(soloDropping, soloKeeping);
  // How far the two threads overlap varies from run to run, so several rounds give a mix-up more
  // chances to show.
  for (int round = 0; round < 3; ++round) {
    std::vector<SampleView> dropping, keeping;
    std::thread first([&] { dropping = RunManager(stream, 0); });
    std::thread second([&] { keeping = RunManager(stream, 1); });
    first.join();
    second.join();
    EXPECT_EQ(dropping, soloDropping) << "round " << round;
    EXPECT_EQ(keeping, soloKeeping) << "round " << round;
  }
}

// Collected fragments of the smooth-streaming profiles, by group length.
TEST(CollectBuffered, RegroupsByGroupLength) {
  struct Case {
    int64_t gop;  // 100 ns
    int32_t status;
    int64_t fragment;
  };
  // Groups of 2 s already make a fragment and are passed on as they are. Short groups are joined
  // up to 3 s. A group of 5 s is too long to fit and ends in -25.
  for (const Case& c : {Case{20000000, 0, 20000000}, Case{5000000, 0, 30000000}, Case{50000000, -25, 0}}) {
    SCOPED_TRACE(c.gop);
    Fixture f;
    f.engine.settings.fragmented = 1;
    f.engine.settings.compatibilityProfile = 9;
    CMP4Buffer* video = f.Add(Record(1, "vide", "h264"), 400000);
    int32_t status = 0;
    // The range is 20 s, or 500 samples, and the loop stops at the first status other than 0, so
    // the failing row keeps its status.
    for (int64_t t = 0; t < 200000000 && status == 0; t += 400000) {
      // A sync sample needs t to be a multiple of both 400000 and the group length. For 5000000
      // that happens at each 10000000, so sync samples come 1 s apart and the 3 s fragment joins
      // three of these groups.
      status = video->AddSample(Sample(t, 400000, t % c.gop == 0));
    }
    EXPECT_EQ(status, c.status);
    if (c.status != 0) continue;
    GroupRecord fragment;
    ASSERT_TRUE(video->GetFragmentInfo(false, &fragment));
    EXPECT_EQ(fragment.duration, c.fragment);
    EXPECT_EQ(fragment.start, 0);
  }
}

// Sync samples at 0, 1.6, 2.8, 3.2 and 6 s: cutting at 2.8 s would leave 0.4 s up to 3.2 s, so
// the cut moves to 1.6 s and two fragments of 1.6 s go out as soon as the sample at 6 s arrives.
TEST(CollectBuffered, MovesACutThatWouldLeaveAShortFragment) {
  Fixture f;
  f.engine.settings.fragmented = 1;
  f.engine.settings.compatibilityProfile = 9;
  CMP4Buffer* video = f.Add(Record(1, "vide", "h264"), 400000);
  const int syncAt[] = {0, 4, 7, 8, 15};  // in samples of 0.4 s
  for (int i = 0; i <= 15; ++i) {
    const bool sync = std::find(std::begin(syncAt), std::end(syncAt), i) != std::end(syncAt);
    ASSERT_EQ(video->AddSample(Sample(i * 4000000, 4000000, sync)), 0) << i;
  }
  // The second fragment runs from 1.6 s to 3.2 s and contains the sync sample at 2.8 s, where no
  // cut was made. EndOfStream is not called, so both fragments have to be available from the
  // sixteen samples alone.
  for (int64_t start : {0, 16000000}) {
    GroupRecord fragment;
    ASSERT_TRUE(video->GetFragmentInfo(false, &fragment));
    EXPECT_EQ(fragment.start, start);
    EXPECT_EQ(fragment.duration, 16000000);
    video->PopFragment();
    // The fragment's four samples leave the queue here, so that the next record matches the
    // samples in front.
    for (uint32_t k = 0; k < fragment.count; ++k) video->ReleaseSample(true);
  }
}

}  // namespace

// With a provider, a stream of each factory row either asks for its track's applier (its
// parser hands every sample to the applier) or is refused with -27 before the provider is
// asked (its samples would go out clear under an encrypted entry).
TEST(BuffersManager, ProviderIsAskedOnlyForStreamsWhoseParsersEncrypt) {
  struct Row {
    mp4_stream_info record;
    bool encrypts;
  };
  const Row rows[] = {
      {Record(4, "vide", "h264"), true}, {Record(4, "vide", "avc "), true},  {Record(4, "soun", "aac "), true},
      {Record(4, "soun", "dtsc"), true}, {Record(4, "soun", "dtsh"), true},  {Record(4, "soun", "dtsl"), true},
      {Record(4, "soun", "dtse"), true}, {Record(4, "vide", "mpg2"), false}, {Record(4, "vide", "mp4 "), false},
      {Record(4, "vide", "h263"), false}, {Record(4, "vide", "jp2c"), false}, {Record(4, "vide", "mjpg"), false},
      {Record(4, "soun", "lpcm"), true},  {Record(4, "soun", "twos"), false}, {Record(4, "soun", "sowt"), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.record.codec);
    Fixture f;
    int stand_in = 0;
    // The manager needs a provider that is not null, and the fake engine just hands this one on.
    // It points at an int, so code reached by this test must not call through it.
    f.engine.provider = reinterpret_cast<IDrmEncryptionProvider*>(&stand_in);
    EXPECT_EQ(f.manager->RegisterStream(row.record, 400000), row.encrypts ? 0 : -27);
    // The list is filled by GetTrackApplier. For a refused stream it has to be empty, which shows
    // that the refusal comes before the question.
    EXPECT_EQ(f.engine.askedTracks, row.encrypts ? std::vector<uint32_t>{4} : std::vector<uint32_t>{});
  }
}
