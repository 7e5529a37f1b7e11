/*
 * Drives the audio and video parser bases through two tiny parsers, with a fake owner collecting
 * the samples and a fake applier encrypting them. PushData stores bytes with a start and a stop
 * mark and then runs Parse, which cuts frames, times them from the marks and queues them. Queued
 * audio frames reach the owner in batches, and EndOfStream runs a last Parse that brings out the
 * rest. The failure tests expect -28 for bad arguments and -29 for a failed allocation or a passed
 * input limit, and check that no frame is emitted twice or out of time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "parsers/framework/parser_audio.h"
#include "parsers/framework/parser_video.h"
#include "support/alloc_fail.h"
#include "tests/parsers/fakes.h"

namespace {

using parsers_test::FakeApplier;
using parsers_test::FakeOwner;
using parsers_test::SampleBytes;
constexpr int64_t M = kMissingTime;
constexpr uint32_t kFrameBytes = 4;
constexpr int64_t kFrameDuration = 1000;
constexpr ClockStep kFrame{kFrameDuration, kTimeUnitsPerSecond};

// An audio codec whose frames are 4 bytes of 1000 (100 ns) each; a failed emission keeps
// the frame's bytes for the next call.
class FixedFrameParser : public CMP4StreamParserAudio {
 public:
  using CMP4StreamParserAudio::CMP4StreamParserAudio;
  using CMP4StreamParserAudio::EmitFrame;
  using CMP4StreamParserAudio::GetTimeRange;

  // Cuts as many whole frames as are unread. Bytes are consumed only after EmitFrame succeeds, so
  // a failed frame is cut again by the next call. The marks must be read before ConsumeFront,
  // which drops them together with their bytes.
  int32_t Parse(bool final) override {
    ++parseCalls;
    while (input.GetSize() >= kFrameBytes) {
      int64_t start = M, stop = M;
      GetTimeRange(input.GetReadPointer(), kFrameBytes, 0, start, stop);
      const int32_t status = EmitFrame(input.GetReadPointer(), kFrameBytes, start, stop, kFrame);
      if (status < 0) return status;
      input.ConsumeFront(kFrameBytes);
    }
    // The base call comes last, so that it sees the frames just queued. An early return on a
    // failed frame skips it.
    return CMP4StreamParserAudio::Parse(final);
  }
  const uint8_t* Unparsed() { return input.GetReadPointer(); }
  int parseCalls = 0;
};

class OneUnitVideoParser : public CMP4StreamParserVideo {
 public:
  using CMP4StreamParserVideo::CMP4StreamParserVideo;
  // Queues one unit per call whatever the input holds, and consumes nothing. The final call queues
  // one too, so the queue is not empty when the stream ends.
  int32_t Parse(bool) override {
    frames.Add(new CMP4BufferedSampleEx(0, 1), 0, 0, 1);
    return 0;
  }
};

// Each byte holds its own index. The longest run here is 60 frames or 240 bytes, so no value
// repeats and a misplaced frame shows in its bytes.
std::vector<uint8_t> Frames(uint32_t count) {
  std::vector<uint8_t> bytes(count * kFrameBytes);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

TEST(AudioParser, BatchesOf24AndTheRestAtTheEnd) {
  for (uint8_t timeMode : {0, 2}) {
    FakeOwner owner;
    owner.settings.bufferingMode = timeMode;
    FixedFrameParser parser(&owner);
    const auto bytes = Frames(30);
    // One push per frame, each with a mark 250 apart: marks time the frames outside the
    // continuous mode.
    for (uint32_t i = 0; i < 30; ++i) {
      ASSERT_EQ(parser.PushData(&bytes[i * kFrameBytes], kFrameBytes, i * 250, M, 0), 0);
      // The 25th frame (i = 24) still releases nothing; the 26th releases 24 and leaves two
      // queued. Frame 23 can only be given its duration once the start of frame 24 is known.
      EXPECT_EQ(owner.samples.size(), i < 25 ? 0u : 24u) << "after frame " << i + 1;
    }
    ASSERT_EQ(parser.EndOfStream(), 0);
    ASSERT_EQ(owner.samples.size(), 30u);
    // Mode 2 ignores the marks and counts frame durations; mode 0 follows the marks.
    const int64_t spacing = timeMode == 2 ? kFrameDuration : 250;
    for (uint32_t i = 0; i < 30; ++i) {
      const auto& sample = dynamic_cast<const CMP4BufferedSampleEx&>(*owner.samples[i]);
      // The parser's own clock counts frame durations in both modes, even where the marks give
      // other start times.
      EXPECT_EQ(sample.parserTime, i * kFrameDuration);
      EXPECT_EQ(sample.parserDuration, kFrameDuration);
      EXPECT_EQ(SampleBytes(sample), std::vector<uint8_t>(&bytes[i * 4], &bytes[i * 4 + 4]));
      // The last six run end to end from the time the marks gave the first of them.
      const int64_t start = i <= 24 ? i * spacing : 24 * spacing + (i - 24) * kFrameDuration;
      // In mode 0, frame 26 starts at 24 * 250 + 2 * 1000 = 8000, not at its mark of 6500. Frame
      // 23 lasts 250, up to the mark of frame 24, while frame 24 already lasts the full 1000.
      EXPECT_EQ(sample.start, start) << "mode " << int(timeMode) << " frame " << i;
      EXPECT_EQ(sample.duration, i < 24 ? spacing : kFrameDuration) << "mode " << int(timeMode) << " frame " << i;
    }
  }
}

TEST(AudioParser, WithoutMarksEveryDurationIsTheFrameDuration) {
  FakeOwner owner;
  FixedFrameParser parser(&owner);
  const auto bytes = Frames(60);
  // 60 frames are two batches of 24 and a rest of 12, so the times must also run on without a gap
  // from one batch to the next.
  ASSERT_EQ(parser.PushData(bytes.data(), static_cast<uint32_t>(bytes.size()), M, M, 0), 0);
  ASSERT_EQ(parser.EndOfStream(), 0);
  ASSERT_EQ(owner.samples.size(), 60u);
  for (size_t i = 0; i < 60; ++i) {
    EXPECT_EQ(owner.samples[i]->start, static_cast<int64_t>(i) * kFrameDuration) << i;
    EXPECT_EQ(owner.samples[i]->duration, kFrameDuration) << i;
  }
}

TEST(AudioParser, RejectedFrames) {
  FakeOwner owner;
  FixedFrameParser parser(&owner);
  const uint8_t byte = 1;
  struct Row {
    const uint8_t* data;
    uint32_t size;
    ClockStep duration;
  } rows[] = {{nullptr, 4, kFrame},         {&byte, 0, kFrame},        {&byte, 1, {0, kTimeUnitsPerSecond}},
              {&byte, 1, {-5, 48000}},       {&byte, 1, {1024, 0}},     {&byte, 1, {1, 3 * kTimeUnitsPerSecond}}};
  // The last row is a positive step that is still too short: one tick at three times the time unit
  // rate is a third of a unit, which leaves no whole unit of duration.
  for (const Row& row : rows) EXPECT_EQ(parser.EmitFrame(row.data, row.size, M, M, row.duration), -28);
  int64_t start = M, stop = M;
  EXPECT_EQ(parser.GetTimeRange(nullptr, 4, 0, start, stop), -28);
  EXPECT_EQ(parser.PushData(nullptr, 4, M, M, 0), -28);
  // Ending the stream would bring out any frame that had been queued in spite of its error status.
  parser.EndOfStream();
  EXPECT_TRUE(owner.samples.empty());
}

TEST(AudioParser, TimeRangeTakesTheLargestKnownMarks) {
  FakeOwner owner;
  FixedFrameParser parser(&owner);
  const uint8_t byte = 0;
  // Three one-byte pushes: less than a frame, so they stay unparsed.
  ASSERT_EQ(parser.PushData(&byte, 1, 5, M, 0), 0);
  ASSERT_EQ(parser.PushData(&byte, 1, 3, 9, 0), 0);
  ASSERT_EQ(parser.PushData(&byte, 1, M, M, 0), 0);
  // Taken after the last push, because a push may move the unread bytes or the whole storage.
  const uint8_t* read = parser.Unparsed();
  struct Row {
    int offset, size, slack;
    int64_t start, stop;  // in
    int64_t wantStart, wantStop;
  } rows[] = {
      {0, 3, 0, M, M, 5, 9}, {0, 3, 0, 7, 1, 7, 9}, {1, 2, 0, M, M, 3, 9},
      {1, 2, 1, M, M, 5, 9}, {2, 1, 0, M, M, M, M},
  };
  // The passed-in times compete with the marks: 7 beats the mark 5, while 1 loses to 9. A slack of
  // 1 reaches back one byte, so the range from byte 1 also finds the start 5 at byte 0. Without
  // any known mark the times stay missing.
  for (const Row& row : rows) {
    int64_t start = row.start, stop = row.stop;
    ASSERT_EQ(parser.GetTimeRange(read + row.offset, row.size, row.slack, start, stop), 0);
    EXPECT_EQ(start, row.wantStart) << row.offset << "+" << row.size;
    EXPECT_EQ(stop, row.wantStop) << row.offset << "+" << row.size;
  }
}

TEST(AudioParser, PushPastTheInputLimitIsRefusedUnparsed) {
  FakeOwner owner;
  FixedFrameParser parser(&owner);
  parser.SetInputLimit(3);
  EXPECT_EQ(parser.PushData(Frames(1).data(), 4, 1, 2, 0), -29);
  // The refusal comes before Parse is called, so a parser never sees part of a refused push.
  EXPECT_EQ(parser.parseCalls, 0);
}

TEST(AudioParser, EndOfStreamOnAnEmptyParser) {
  FakeOwner owner;
  FixedFrameParser parser(&owner);
  EXPECT_EQ(parser.EndOfStream(), 0);
  // The final Parse runs even if nothing was ever pushed, so a parser has to cope with empty input
  // there.
  EXPECT_EQ(parser.parseCalls, 1);
  EXPECT_TRUE(owner.samples.empty());
}

TEST(AudioParser, EncryptedFramesAndTheirRecords) {
  for (uint8_t ivSize : {8, 16}) {
    FakeOwner owner;
    FakeApplier applier(ivSize);
    owner.applier = &applier;
    FixedFrameParser parser(&owner);
    const auto bytes = Frames(3);
    ASSERT_EQ(parser.PushData(bytes.data(), 12, M, M, 0), 0);
    ASSERT_EQ(parser.EndOfStream(), 0);
    ASSERT_EQ(owner.samples.size(), 3u);
    ASSERT_EQ(parser.EncryptionRecordCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
      std::vector<uint8_t> expected(&bytes[i * 4], &bytes[i * 4 + 4]);
      // The fake applier's encryption is an XOR with 0x5A, which lets the test work out the
      // expected bytes itself.
      for (uint8_t& b : expected) b ^= 0x5A;
      EXPECT_EQ(SampleBytes(*owner.samples[i]), expected);
      SampleEncryptionRecord record;
      ASSERT_TRUE(parser.TakeEncryptionRecord(&record));
      EXPECT_EQ(record.ivSize, ivSize);
      // The fake's IV counts up from 1 in its last byte, at index 7 or 15. Record 0 must therefore
      // hold 1; a record copied after the IV had advanced would hold 2.
      EXPECT_EQ(record.iv[ivSize - 1], i + 1) << "the IV the sample was encrypted with";
      ASSERT_EQ(record.subSamples.size(), 1u);
      EXPECT_EQ(record.subSamples[0].protectedBytes, kFrameBytes);
    }
    SampleEncryptionRecord none;
    EXPECT_FALSE(parser.TakeEncryptionRecord(&none)) << "popping an empty queue";
    EXPECT_EQ(applier.releases, 3);
    // One frame takes phase 5, then phase 2, and one release, and is finished before the next
    // frame begins.
    EXPECT_EQ(applier.phases, (std::vector<uint32_t>{5, 2, 5, 2, 5, 2}));
  }
}

TEST(AudioParser, FailingApplierGivesNoSampleAndNoRecord) {
  struct Row {
    uint32_t phase;
    int32_t result;
    int32_t status;
  } rows[] = {{5, -7, -7}, {2, -7, -7}, {5, 1, -28}, {2, 3, -28}};
  // A negative result of the applier is returned unchanged. A positive one is no success either
  // and becomes -28, whichever of the two phases it comes from.
  for (const Row& row : rows) {
    FakeOwner owner;
    FakeApplier applier(16);
    applier.failPhase = row.phase;
    applier.failResult = row.result;
    owner.applier = &applier;
    FixedFrameParser parser(&owner);
    const auto bytes = Frames(1);
    EXPECT_EQ(parser.PushData(bytes.data(), 4, M, M, 0), row.status) << row.phase;
    // Matches neither of the phases 5 and 2, so the applier stops failing.
    applier.failPhase = 0xFFFFFFFF;
    EXPECT_EQ(parser.EncryptionRecordCount(), 0u);
    // The frame was kept; once the applier works again it is emitted at the same clock.
    ASSERT_EQ(parser.EndOfStream(), 0);
    ASSERT_EQ(owner.samples.size(), 1u);
    EXPECT_EQ(dynamic_cast<const CMP4BufferedSampleEx&>(*owner.samples[0]).parserTime, 0);
    EXPECT_EQ(parser.EncryptionRecordCount(), 1u);
  }
}

// The owner refuses the first batch for memory: the frames stay queued and reach it, with the
// times they would have had, once it takes them again.
TEST(AudioParser, RefusedFramesStayQueuedWithTheirTimes) {
  for (uint8_t timeMode : {0, 2}) {
    FakeOwner owner;
    owner.settings.bufferingMode = timeMode;
    FixedFrameParser parser(&owner);
    const auto bytes = Frames(30);
    owner.addResult = -29;
    // Pushes 26 and 27 already have a full batch for the owner to refuse, yet they return 0: the
    // caller is not told of the refusal and must not push those bytes again.
    for (uint32_t i = 0; i < 27; ++i) ASSERT_EQ(parser.PushData(&bytes[i * 4], 4, i * 1000, M, 0), 0);
    EXPECT_TRUE(owner.samples.empty());
    owner.addResult = 0;
    for (uint32_t i = 27; i < 30; ++i) ASSERT_EQ(parser.PushData(&bytes[i * 4], 4, i * 1000, M, 0), 0);
    ASSERT_EQ(parser.EndOfStream(), 0);
    ASSERT_EQ(owner.samples.size(), 30u) << "mode " << int(timeMode);
    for (uint32_t i = 0; i < 30; ++i) {
      // The marks lie one frame duration apart, so marked and counted times agree and one
      // expectation serves both modes.
      EXPECT_EQ(owner.samples[i]->start, i * kFrameDuration) << "mode " << int(timeMode) << " frame " << i;
      EXPECT_EQ(SampleBytes(*owner.samples[i]), std::vector<uint8_t>(&bytes[i * 4], &bytes[i * 4 + 4]));
    }
  }
}

// Every allocation of a run fails once in turn: statuses stay 0 or -29, no frame is lost or
// doubled, and with an applier the records match the samples one to one.
TEST(AudioParser, AllocationFailureSweep) {
  for (bool encrypted : {false, true}) {
    const auto bytes = Frames(40);
    // Each round fails the k-th allocation of a fresh run. The sweep ends with the first run that
    // finishes before reaching its k-th allocation.
    for (uint64_t k = 1;; ++k) {
      FakeOwner owner;
      FakeApplier applier(16);
      if (encrypted) owner.applier = &applier;
      auto* parser = new FixedFrameParser(&owner);
      std::vector<int32_t> statuses;
      // Room for the five pushes and the end, so that the test's own list allocates nothing while
      // the failure is armed.
      statuses.reserve(16);
      testsupport::FailNthAllocation(k);
      for (uint32_t i = 0; i < 40; i += 8) {
        statuses.push_back(parser->PushData(&bytes[i * 4], 32, M, M, 0));
        // A count of 0 means that the first push never reached Parse, so there is nothing to go on
        // with. After a failure inside Parse the loop continues, and the next call cuts the kept
        // bytes again.
        if (statuses.back() == -29 && parser->parseCalls == 0) break;  // the push itself failed
      }
      statuses.push_back(parser->EndOfStream());
      const bool hit = testsupport::AllocationFailureHit();
      // Disarmed before the checks, whose own allocations must neither fail nor count.
      testsupport::DisarmAllocationFailure();
      for (int32_t s : statuses) EXPECT_TRUE(s == 0 || s == -29) << "k " << k << " status " << s;
      // Sample i must carry time i * 1000, so a frame emitted twice or left out of the sequence
      // shifts all later ones and shows here.
      for (size_t i = 0; i < owner.samples.size(); ++i) {
        EXPECT_EQ(dynamic_cast<const CMP4BufferedSampleEx&>(*owner.samples[i]).parserTime,
                  static_cast<int64_t>(i) * kFrameDuration)
            << "k " << k;
      }
      if (encrypted) {
        EXPECT_EQ(parser->EncryptionRecordCount(), owner.samples.size()) << "k " << k;
      }
      delete parser;
      if (!hit) {
        EXPECT_EQ(owner.samples.size(), 40u);
        // Guards against a sweep that ends at once because the failure was never really armed.
        EXPECT_GT(k, 10u) << "the run allocates more than this";
        break;
      }
    }
  }
}

TEST(VideoParser, ResetDropsQueuedFrames) {
  FakeOwner owner;
  OneUnitVideoParser parser(&owner);
  const uint8_t byte = 0;
  ASSERT_EQ(parser.PushData(&byte, 1, M, M, 0), 0);
  EXPECT_EQ(parser.EndOfStream(), 0);
  EXPECT_TRUE(owner.samples.empty());
  EXPECT_EQ(parser.GetStreamConstant(), 1u);
  // On an empty queue peeking gives 0 and popping gives false, so both may be called without a
  // check first.
  EXPECT_EQ(parser.PeekPendingEntry(), 0u);
  EXPECT_FALSE(parser.PopPendingEntry());
}

class RecordingVisitor : public IVisitor {
 public:
  void VisitLpcmParser(CMP4StreamParserQV_LPCM&) override { visits.push_back("lpcm"); }
  void VisitWaveParser(CMP4StreamParserWave&) override { visits.push_back("wave"); }
  void VisitParser(CMP4StreamParserBase&) override { visits.push_back("parser"); }
  void VisitBuffer(CMP4Buffer&) override { visits.push_back("buffer"); }
  std::vector<std::string> visits;
};

// Neither parser has a visitor operation of its own, so Accept must end in VisitParser, exactly
// once for each.
TEST(Parsers, AcceptVisitsTheGeneralParserOperation) {
  FakeOwner owner;
  FixedFrameParser audio(&owner);
  OneUnitVideoParser video(&owner);
  RecordingVisitor visitor;
  audio.Accept(visitor);
  video.Accept(visitor);
  EXPECT_EQ(visitor.visits, (std::vector<std::string>{"parser", "parser"}));
  EXPECT_EQ(audio.GetStreamConstant(), 0u);
}

}  // namespace
