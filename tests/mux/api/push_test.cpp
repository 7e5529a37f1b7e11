// The push protocol of inputs added with mp4MuxAddStream.
#include <cstring>
#include <memory>
#include <vector>

#include "test_host.h"

namespace apitest {
namespace {

// Used on both sides of the tables: as a time pushed in and as the time the engine should record.
// The marker has to pass the 27 MHz conversion unscaled.
constexpr int64_t kNoTime = MP4MUX_NO_TIME;

// Sent one after another once a request has failed. The last entry is an id that has no name here.
// A working handle answers an unknown id with 0, so a failure answer to it shows that the earlier
// failure decides, before the id is looked at.
constexpr uint32_t kEveryRequest[] = {
    MP4MUX_PUSH_SAMPLE,      MP4MUX_PUSH_STREAM_INFO,      MP4MUX_PUSH_SETTINGS,         MP4MUX_PUSH_RESET,
    MP4MUX_PUSH_STATISTICS,  MP4MUX_PUSH_OUTPUT,           MP4MUX_PUSH_START_OUTPUT,     MP4MUX_PUSH_BYTES_AT_27MHZ,
    MP4MUX_PUSH_BYTES_AT_27MHZ_SHORT, MP4MUX_PUSH_END_OF_INPUT, MP4MUX_PUSH_BYTES_100NS, MP4MUX_PUSH_BYTES_27MHZ,
    MP4MUX_PUSH_SUBSAMPLES,  MP4MUX_PUSH_DESCRIPTION,      MP4MUX_PUSH_HOLD_FLAG,        0x12345678u};

// Plays the host of one pushed input. Write puts bytes into the stream, Push announces them
// through the stream's own aux_request slot, and Recorded shows what reached the scripted engine.
// The handle, host and script members come from ApiTest.
class PushTest : public ApiTest {
 public:
  // Leaves the handle with one pushed input and an attached output. A failed ASSERT in here
  // returns from Open only, not from the test that called it.
  void Open() {
    ASSERT_NE(NewHandle(), nullptr);
    // Both slots have to be dealt with before the add, which puts the library's own values there.
    // The saved function and the known owner are what the tests compare against after mp4MuxDone.
    original_aux = pushed->stream()->aux_request;
    pushed->stream()->owner = pushed.get();
    ASSERT_EQ(mp4MuxAddStream(handle, nullptr, pushed->stream()), 0);
    ASSERT_EQ(mp4MuxInitStream(handle, 0, out.stream()), 0);
  }

  // Calls whatever aux_request the stream holds now, so after an add this enters the library the
  // same way a host does. Most records need no size; for MP4MUX_PUSH_HOLD_FLAG the argument
  // carries the stream id being asked about.
  uint32_t Push(uint32_t id, void* p, uint32_t size = 0) {
    bufstream_tt* bs = pushed->stream();
    return bs->aux_request(bs, 0, id, p, size);
  }

  // Bytes the host writes into its stream before announcing them.
  std::vector<uint8_t> Write(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes;
    // The step of 13 is odd, so the values repeat only after 256 bytes, and a lost, doubled or
    // swapped stretch shows in a comparison. With seed 1 the bytes start 1, 14, 27.
    for (size_t i = 0; i < n; ++i) bytes.push_back(uint8_t(seed + i * 13));
    pushed->AppendInput(bytes.data(), bytes.size());
    return bytes;
  }

  // The key is the engine's stream id, not the position of the input. The first input gets id 1
  // unless script.track_ids says otherwise, so a test that sets those ids has to index
  // script.streams itself.
  const testsupport::RecordedStream& Recorded() { return script.streams[1]; }

  static std::unique_ptr<testsupport::MemoryBufstream> NewStream() {
    return std::make_unique<testsupport::MemoryBufstream>(std::vector<uint8_t>{});
  }

  // Held by pointer so that a test can swap in a fresh stream for its next handle.
  std::unique_ptr<testsupport::MemoryBufstream> pushed = NewStream();
  testsupport::MemoryBufstream out;
  // Filled by Open alone. It stays null in tests that add the stream themselves.
  uint32_t (*original_aux)(bufstream_tt*, uint32_t, uint32_t, void*, uint32_t) = nullptr;
};

// Four record layouts must all arrive in 100 ns units. A 27 MHz count is scaled by 10/27: 2700000
// becomes 1000000, and 1 becomes 0 because less than one unit is left. Times already in 100 ns
// units, such as 5 and 9, pass unchanged.
TEST_F(PushTest, TimedPushesReachTheEngine) {
  Open();
  struct Case {
    uint32_t id;
    int64_t start;
    // Not sent for the two AT_27MHZ layouts, whose records have no stop field. The 0 in those rows
    // is filler, and the engine should see kNoTime.
    int64_t stop;
    int64_t expected_start;
    int64_t expected_stop;
  } cases[] = {
      {MP4MUX_PUSH_BYTES_AT_27MHZ, 2700000, 0, 1000000, kNoTime},
      {MP4MUX_PUSH_BYTES_AT_27MHZ, 1, 0, 0, kNoTime},
      {MP4MUX_PUSH_BYTES_AT_27MHZ, kNoTime, 0, kNoTime, kNoTime},
      {MP4MUX_PUSH_BYTES_AT_27MHZ_SHORT, 27000000, 0, 10000000, kNoTime},
      {MP4MUX_PUSH_BYTES_100NS, 5, 9, 5, 9},
      {MP4MUX_PUSH_BYTES_27MHZ, 2700000, 5400000, 1000000, 2000000},
      {MP4MUX_PUSH_BYTES_27MHZ, kNoTime, kNoTime, kNoTime, kNoTime},
  };
  std::vector<uint8_t> expected;
  size_t piece = 0;
  for (const Case& c : cases) {
    // Length and seed both change with the piece, from 100 bytes with seed 0 to 106 bytes with
    // seed 6, so pieces taken in the wrong order or cut at the wrong place cannot match.
    const std::vector<uint8_t> bytes = Write(100 + piece, uint8_t(piece));
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    uint32_t answer = 1;
    if (c.id == MP4MUX_PUSH_BYTES_AT_27MHZ) {
      mp4_push_bytes_at_27mhz record{n, {}, c.start};
      answer = Push(c.id, &record);
    } else if (c.id == MP4MUX_PUSH_BYTES_AT_27MHZ_SHORT) {
      mp4_push_bytes_at_27mhz_short record{n, 0, c.start};
      answer = Push(c.id, &record);
    } else if (c.id == MP4MUX_PUSH_BYTES_100NS) {
      mp4_push_bytes_100ns record{c.start, c.stop, n};
      answer = Push(c.id, &record);
    } else {
      // This layout has a signed byte count, hence the cast. It is also the one that lets a
      // negative count be tested further down.
      mp4_push_bytes_27mhz record{c.start, c.stop, static_cast<int32_t>(n)};
      answer = Push(c.id, &record);
    }
    ASSERT_EQ(answer, 0u) << piece;
    // Fatal on purpose: the lines below index the piece that this push should have added.
    ASSERT_EQ(Recorded().pieces.size(), piece + 1);
    EXPECT_EQ(Recorded().pieces[piece].length, n);
    EXPECT_EQ(Recorded().pieces[piece].start, c.expected_start) << piece;
    EXPECT_EQ(Recorded().pieces[piece].stop, c.expected_stop) << piece;
    ++piece;
  }
  EXPECT_EQ(Recorded().bytes, expected);
  // A push also has to advance the host's stream past the bytes it took; otherwise the next push
  // would deliver them again.
  EXPECT_EQ(pushed->consumed(), expected.size());
  EXPECT_EQ(script.announced_streams, 1u);
  EXPECT_TRUE(script.pushed);
}

TEST_F(PushTest, SubsamplesAndSampleRecords) {
  Open();
  const std::vector<uint8_t> bytes = Write(30, 1);
  // The sizes add up to the 30 bytes written. The record has no total of its own, so the library
  // must sum them: 10 + 20 takes the whole stream.
  const uint32_t sizes[] = {10, 20};
  mp4_subsample_record record{};
  record.start = 2700000;
  record.stop = 5400000;
  record.count = 2;
  record.sizes = sizes;
  ASSERT_EQ(Push(MP4MUX_PUSH_SUBSAMPLES, &record, 160), 0u);
  EXPECT_EQ(Recorded().bytes, bytes);
  EXPECT_EQ(Recorded().pieces[0].start, 1000000);
  const uint8_t sample[] = {7, 8, 9};
  // A sample record points at its own bytes, so nothing is written to the stream first. The
  // engine's total grows from 30 to 33.
  mp4_data_record data{sample, 3, nullptr, 0};
  ASSERT_EQ(Push(MP4MUX_PUSH_SAMPLE, &data), 0u);
  EXPECT_EQ(Recorded().bytes.size(), 33u);
}

TEST_F(PushTest, GatheredWhenTheStreamGivesSmallerPieces) {
  Open();
  const std::vector<uint8_t> bytes = Write(1000, 3);
  // At 7 bytes a time, 1000 bytes take 143 reads, the last of 6 bytes. The engine must still get a
  // single piece, because the record gives one time for all of them.
  pushed->set_available(7);
  mp4_push_bytes_100ns record{0, 1, 1000};
  ASSERT_EQ(Push(MP4MUX_PUSH_BYTES_100NS, &record), 0u);
  ASSERT_EQ(Recorded().pieces.size(), 1u);
  EXPECT_EQ(Recorded().bytes, bytes);
}

TEST_F(PushTest, ZeroBytesChangeNothing) {
  Open();
  // A count of zero is a success, not an error, and must not reach the engine as an empty sample.
  mp4_push_bytes_100ns record{0, 1, 0};
  EXPECT_EQ(Push(MP4MUX_PUSH_BYTES_100NS, &record), 0u);
  EXPECT_EQ(script.add_sample_calls, 0u);
}

// Each refused request prints the line that names the input and why, then its M text if it
// has one.
TEST_F(PushTest, BadRequestsFailAndAbortEveryLaterRequest) {
  // The sum is 2147483648, one more than the limit, and would overflow a signed 32-bit total. The
  // array is static so that the lambdas below can use it without a capture.
  static const uint32_t big_sizes[] = {INT32_MAX, 1};
  const char* const kBadParameter = "M428:Bad parameter argument";
  struct Case {
    const char* name;
    // Takes the fixture as an argument because the table is built once, while handle, script and
    // stream are renewed for each row.
    std::function<uint32_t(PushTest&)> request;
    const char* failure;
    const char* message;  // null: the failure line alone
  } cases[] = {
      {"null record", [](PushTest& t) { return t.Push(MP4MUX_PUSH_BYTES_100NS, nullptr); },
       "input stream 1: request 0x0F000000 without its record", kBadParameter},
      {"negative bytes", [](PushTest& t) {
         mp4_push_bytes_27mhz r{0, 0, -1};
         return t.Push(MP4MUX_PUSH_BYTES_27MHZ, &r);
       }, "input stream 1: negative byte count -1", kBadParameter},
      {"pending above 2^31", [](PushTest& t) {
         // 0x80000000 is 2147483648, the first count above the limit.
         mp4_push_bytes_at_27mhz r{0x80000000u, {}, 0};
         return t.Push(MP4MUX_PUSH_BYTES_AT_27MHZ, &r);
       }, "input stream 1: more than 2147483647 bytes pending", kBadParameter},
      {"sub-sample size argument", [](PushTest& t) {
         mp4_subsample_record r{};
         // The record has no sizes either, yet the expected line is about its length: the size
         // argument is checked before the fields are read.
         return t.Push(MP4MUX_PUSH_SUBSAMPLES, &r, 159);
       }, "input stream 1: sub-sample record of 159 bytes, not 160", kBadParameter},
      {"no sub-samples", [](PushTest& t) {
         mp4_subsample_record r{};
         return t.Push(MP4MUX_PUSH_SUBSAMPLES, &r, 160);
       }, "input stream 1: sub-sample record without sizes", kBadParameter},
      {"sub-sample sum", [](PushTest& t) {
         mp4_subsample_record r{};
         r.count = 2;
         r.sizes = big_sizes;
         return t.Push(MP4MUX_PUSH_SUBSAMPLES, &r, 160);
       }, "input stream 1: sub-sample sizes above 2147483647 bytes", kBadParameter},
      {"more than written", [](PushTest& t) {
         // Nothing was written, so the stream cannot supply the 10 bytes. The next row has the
         // bytes in place but makes none of them available, and must fail with the same lines.
         mp4_push_bytes_100ns r{0, 0, 10};
         return t.Push(MP4MUX_PUSH_BYTES_100NS, &r);
       }, "input stream 1: the stream does not give the 10 bytes pushed", "M434:request failed\n"},
      {"nothing available", [](PushTest& t) {
         t.Write(10, 0);
         t.pushed->set_available(0);
         mp4_push_bytes_100ns r{0, 0, 10};
         return t.Push(MP4MUX_PUSH_BYTES_100NS, &r);
       }, "input stream 1: the stream does not give the 10 bytes pushed", "M434:request failed\n"},
      {"null sample", [](PushTest& t) { return t.Push(MP4MUX_PUSH_SAMPLE, nullptr); },
       "input stream 1: sample request without its record", "M415:add_sample failed, code 0\n"},
      {"sample without data", [](PushTest& t) {
         mp4_data_record r{nullptr, 100, nullptr, 0};
         return t.Push(MP4MUX_PUSH_SAMPLE, &r);
       }, "input stream 1: sample of 100 bytes without data", kBadParameter},
      {"engine refuses", [](PushTest& t) {
         t.script.add_sample_statuses = {-28};
         // The bytes must be there, so that the request gets as far as the engine and the scripted
         // status decides the outcome. Status -28 gives the M415 line alone, while -27 in the next
         // row puts a line naming the input before it.
         t.Write(10, 0);
         mp4_push_bytes_100ns r{0, 0, 10};
         return t.Push(MP4MUX_PUSH_BYTES_100NS, &r);
       }, "M415:add_sample failed, code -28\n", nullptr},
      {"nothing recognised", [](PushTest& t) {
         t.script.add_sample_statuses = {-27};
         t.Write(10, 0);
         mp4_push_bytes_100ns r{0, 0, 10};
         return t.Push(MP4MUX_PUSH_BYTES_100NS, &r);
       }, "input stream 1: no supported elementary stream recognised", "M415:add_sample failed, code -27\n"},
      {"unknown codec byte", [](PushTest& t) {
         // Byte 0 selects the codec, and the rest is zero. The size is right, so the codec byte is
         // the reason for the refusal.
         uint8_t packed[43] = {12};
         return t.Push(MP4MUX_PUSH_DESCRIPTION, packed, sizeof(packed));
       }, "input stream 1: stream description refused: unknown codec byte 12", nullptr},
      {"short description", [](PushTest& t) {
         uint8_t packed[43] = {};
         return t.Push(MP4MUX_PUSH_DESCRIPTION, packed, 42);
       }, "input stream 1: stream description of 42 bytes, not 43", kBadParameter},
      {"description refused", [](PushTest& t) {
         // Here the refusal comes from the engine. The expected line repeats the handler and codec
         // from the record together with the scripted status.
         t.script.stream_info_status = -28;
         mp4_stream_info info{};
         info.handler = 0x736F756Eu;  // 'soun'
         info.codec = 0x61616320u;    // "aac "
         return t.Push(MP4MUX_PUSH_STREAM_INFO, &info, sizeof(info));
       }, "input stream 1: stream description refused: field values out of range "
          "(handler 0x736F756E, codec 0x61616320, code -28)", nullptr},
      {"null output", [](PushTest& t) { return t.Push(MP4MUX_PUSH_OUTPUT, nullptr); },
       "M414:An output stream must be specified", nullptr},
      {"null settings", [](PushTest& t) { return t.Push(MP4MUX_PUSH_SETTINGS, nullptr); },
       "input stream 1: settings request without its record", kBadParameter},
  };
  for (const Case& c : cases) {
    // Host and script start afresh before Open, so error lines and scripted statuses of the
    // previous row cannot leak into this one.
    host = TestHost();
    script = testsupport::RecordingEngineScript();
    Open();
    EXPECT_EQ(c.request(*this), kPushFailedAnswer) << c.name;
    std::vector<std::string> expected{c.failure};
    if (c.message) expected.push_back(c.message);
    // Compares the whole list, so an extra line, a missing one or a different order fails too.
    EXPECT_EQ(host.errors, expected) << c.name;
    // Every request is refused before its buffer is looked at.
    alignas(8) uint8_t buffer[4096] = {};
    for (uint32_t id : kEveryRequest) {
      // 160 and 43 are the sizes that the sub-sample and description requests accept, so a wrong
      // size is not what turns these two away.
      EXPECT_EQ(Push(id, buffer, id == MP4MUX_PUSH_SUBSAMPLES ? 160 : 43), kPushFailedAnswer) << c.name << " " << id;
    }
    EXPECT_EQ(mp4MuxDone(handle, 0), 1) << c.name;
    mp4MuxFree(handle);
    handle = nullptr;
    // Replaced only after mp4MuxFree, because until then the handle still refers to the old
    // stream.
    pushed = NewStream();
  }
}

TEST_F(PushTest, EndOfInputFeedsPendingBytesInPieces) {
  ASSERT_NE(NewHandle(), nullptr);
  ASSERT_EQ(mp4MuxAddStream(handle, nullptr, pushed->stream()), 0);
  ASSERT_EQ(mp4MuxInitFileBS(handle, 0, out.stream()), 0);
  const std::vector<uint8_t> bytes = Write(200000, 5);
  // Set directly, so that end of input finds a backlog to deliver. 200000 bytes make three pieces
  // of 65536 and a last one of 3392.
  handle->inputs[0]->pending = 200000;  // bytes announced but not taken yet
  EXPECT_EQ(Push(MP4MUX_PUSH_END_OF_INPUT, nullptr), 0u);
  ASSERT_EQ(Recorded().pieces.size(), 4u);
  EXPECT_EQ(Recorded().pieces[0].length, 65536u);
  EXPECT_EQ(Recorded().pieces[3].length, 200000u - 3 * 65536u);
  EXPECT_EQ(Recorded().bytes, bytes);
  // Asking again succeeds but does nothing: the engine still sees one end for stream 1.
  EXPECT_EQ(Push(MP4MUX_PUSH_END_OF_INPUT, nullptr), 0u);
  EXPECT_EQ(script.ended_streams, std::vector<uint32_t>{1});
}

TEST_F(PushTest, EndOfInputWantsAReadyOutput) {
  ASSERT_NE(NewHandle(), nullptr);
  ASSERT_EQ(mp4MuxAddStream(handle, nullptr, pushed->stream()), 0);
  // The input was added but no output is attached, so the request fails.
  EXPECT_EQ(Push(MP4MUX_PUSH_END_OF_INPUT, nullptr), kPushFailedAnswer);
}

TEST_F(PushTest, DoneEndsEachInputOnceAndRestoresTheStream) {
  testsupport::MemoryBufstream second{std::vector<uint8_t>{}};
  void* second_owner = &second;
  second.stream()->owner = second_owner;
  Open();
  ASSERT_EQ(mp4MuxAddStream(handle, nullptr, second.stream()), 0);
  Write(10, 0);
  mp4_push_bytes_100ns record{0, 1, 10};
  ASSERT_EQ(Push(MP4MUX_PUSH_BYTES_100NS, &record), 0u);
  // Only the first input is ended by request. mp4MuxDone must then end the second and leave the
  // first alone, which gives two ends with different ids.
  ASSERT_EQ(Push(MP4MUX_PUSH_END_OF_INPUT, nullptr), 0u);
  EXPECT_EQ(mp4MuxDone(handle, 0), 0);
  EXPECT_EQ(script.ended_streams.size(), 2u);
  EXPECT_NE(script.ended_streams[0], script.ended_streams[1]);
  EXPECT_EQ(pushed->stream()->aux_request, original_aux);
  EXPECT_EQ(pushed->stream()->owner, pushed.get());
  EXPECT_EQ(second.stream()->owner, second_owner);
  // The library gives the stream back without finishing it; that remains the host's business.
  EXPECT_EQ(pushed->finish_calls(), 0);
}

// One stream added twice: each release puts back what its add found, so the host's own
// slots come back last.
TEST_F(PushTest, StreamAddedTwiceGetsItsOwnSlotsBack) {
  Open();
  // This add finds the slots set by the first add, not the host's. The releases must therefore run
  // in reverse: the second add's puts back the first add's values, then the first add's puts back
  // the host's.
  ASSERT_EQ(mp4MuxAddStream(handle, nullptr, pushed->stream()), 0);
  mp4MuxDone(handle, 1);
  EXPECT_EQ(pushed->stream()->aux_request, original_aux);
  EXPECT_EQ(pushed->stream()->owner, pushed.get());
}

// Records made while no output is attached wait; finishing without an output fails.
TEST_F(PushTest, RecordsWaitWithoutOutput) {
  script.records_at_finish = {{{1, 2, 3}}};
  ASSERT_NE(NewHandle(), nullptr);
  ASSERT_EQ(mp4MuxAddStream(handle, nullptr, pushed->stream()), 0);
  EXPECT_EQ(mp4MuxDone(handle, 0), 1);
  // The input is still ended, although mp4MuxDone then fails for want of an output.
  EXPECT_EQ(script.ended_streams.size(), 1u);
  EXPECT_TRUE(host.HasError("M422:Unable to finish the output\n"));
}

// A replaced output is ready as soon as it is attached.
TEST_F(PushTest, ReplacedOutputIsReady) {
  testsupport::MemoryBufstream first;
  ASSERT_NE(NewHandle(), nullptr);
  ASSERT_EQ(mp4MuxAddStream(handle, nullptr, pushed->stream()), 0);
  ASSERT_EQ(Push(MP4MUX_PUSH_OUTPUT, first.stream()), 0u);
  ASSERT_EQ(Push(MP4MUX_PUSH_OUTPUT, out.stream()), 0u);
  // End of input is refused while no output is ready, so the answer 0 proves that the second
  // attach counted.
  EXPECT_EQ(Push(MP4MUX_PUSH_END_OF_INPUT, nullptr), 0u);
  EXPECT_EQ(mp4MuxDone(handle, 0), 0);
}

TEST_F(PushTest, ResetAndStatisticsRequests) {
  Open();
  Write(4, 0);
  mp4_push_bytes_100ns record{0, 1, 4};
  ASSERT_EQ(Push(MP4MUX_PUSH_BYTES_100NS, &record), 0u);
  // A planted value that the statistics request must overwrite.
  script.announced_streams = 5;
  EXPECT_EQ(Push(MP4MUX_PUSH_STATISTICS, nullptr), 0u);
  EXPECT_EQ(script.announced_streams, 0u);  // one track set up, less one
  EXPECT_EQ(Push(MP4MUX_PUSH_RESET, nullptr), 0u);
  EXPECT_EQ(Push(MP4MUX_PUSH_START_OUTPUT, nullptr), 0u);
}

// A reset asked for in the middle of a run keeps the output that waits for an output stream:
// it is written once one is attached.
TEST_F(PushTest, ResetKeepsWaitingOutput) {
  // Queues a record from inside add_sample, at a time when no output is attached, so the record
  // has to wait.
  script.on_add_sample = [](mp4mux::IMuxEngineOwner& owner, uint32_t, size_t) {
    testsupport::RecordingEngineScript::Queue(owner, {{0xAB, 0xCD}});
  };
  ASSERT_NE(NewHandle(), nullptr);
  ASSERT_EQ(mp4MuxAddStream(handle, nullptr, pushed->stream()), 0);
  const uint8_t sample[] = {1};
  mp4_data_record data{sample, 1, nullptr, 0};
  ASSERT_EQ(Push(MP4MUX_PUSH_SAMPLE, &data), 0u);
  EXPECT_EQ(Push(MP4MUX_PUSH_RESET, nullptr), 0u);
  ASSERT_EQ(Push(MP4MUX_PUSH_OUTPUT, out.stream()), 0u);
  EXPECT_EQ(Push(MP4MUX_PUSH_END_OF_INPUT, nullptr), 0u);
  EXPECT_EQ(mp4MuxDone(handle, 0), 0);
  // The two bytes come out exactly once: the reset neither drops the waiting record nor doubles
  // it.
  EXPECT_EQ(out.written(), (std::vector<uint8_t>{0xAB, 0xCD}));
}

TEST_F(PushTest, StreamDescriptionsGiveTheStreamItsId) {
  script.track_ids = {9};
  Open();
  const uint8_t sample[] = {1};
  uint8_t packed[43] = {};
  packed[0] = 7;  // "aac "
  const uint32_t period = 1000000, rate = 48000;
  // The multi-byte fields lie at odd offsets (1 and 0x17), so they are copied bytewise. The period
  // counts 100 ns units: 1000000 becomes a frame_period of 0.1 seconds.
  std::memcpy(packed + 1, &period, 4);
  std::memcpy(packed + 0x17, &rate, 4);
  packed[0x1F] = 2;
  ASSERT_EQ(Push(MP4MUX_PUSH_DESCRIPTION, packed, sizeof(packed)), 0u);
  ASSERT_EQ(script.described_streams.size(), 1u);
  const mp4_stream_info& info = script.described_streams[0];
  EXPECT_EQ(info.codec, 0x61616320u);    // "aac "
  EXPECT_EQ(info.handler, 0x736F756Eu);  // 'soun'
  EXPECT_DOUBLE_EQ(info.rate, 48000.0);
  EXPECT_NEAR(info.frame_period, 0.1, 1e-7);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(handle->inputs[0]->stream_id, 9u);
  // With this code in the field the request is still answered 0, but no second description reaches
  // the engine, so the count below stays at 1.
  std::memcpy(packed + 0x13, "DIVX", 4);
  EXPECT_EQ(Push(MP4MUX_PUSH_DESCRIPTION, packed, sizeof(packed)), 0u);
  EXPECT_EQ(script.described_streams.size(), 1u);
  mp4_data_record data{sample, 1, nullptr, 0};
  ASSERT_EQ(Push(MP4MUX_PUSH_SAMPLE, &data), 0u);
  EXPECT_TRUE(script.host_paces);  // a described stream paces like a host data counter
  EXPECT_EQ(script.streams[9].bytes.size(), 1u);
}

TEST_F(PushTest, HoldFlagQueryAndUnknownIds) {
  script.on_add_sample = [](mp4mux::IMuxEngineOwner& owner, uint32_t id, size_t) { owner.SetHoldFlag(id, true); };
  Open();
  Write(4, 0);
  mp4_push_bytes_100ns record{0, 1, 4};
  ASSERT_EQ(Push(MP4MUX_PUSH_BYTES_100NS, &record), 0u);
  // Starts at a value that is neither answer, so that both the 1 and the later 0 are seen to be
  // written.
  uint32_t flag = 7;
  EXPECT_EQ(Push(MP4MUX_PUSH_HOLD_FLAG, &flag, 1), 0u);
  EXPECT_EQ(flag, 1u);
  // No stream has id 300. The query answers with flag 0 instead of failing the handle, and the
  // requests after it still work.
  EXPECT_EQ(Push(MP4MUX_PUSH_HOLD_FLAG, &flag, 300), 0u);
  EXPECT_EQ(flag, 0u);
  EXPECT_EQ(Push(0x00ABCDEFu, nullptr), 0u);
  EXPECT_EQ(Push(MP4MUX_PUSH_START_OUTPUT, nullptr), 0u);
}

TEST_F(PushTest, OutputThroughPushRequestIsWrappedAndFinished) {
  // The two records take different ways out. The first is appended to the output. The second, {9}
  // with a 1 beside it, reaches the host as a BS_AUX_WRITE_AT call and so does not show in
  // written().
  script.records_at_finish = {{{1, 2, 3}}, {{9}, 1}};
  ASSERT_NE(NewHandle(), nullptr);
  ASSERT_EQ(mp4MuxAddStream(handle, nullptr, pushed->stream()), 0);
  ASSERT_EQ(Push(MP4MUX_PUSH_OUTPUT, out.stream()), 0u);
  EXPECT_TRUE(handle->stream_mode);
  EXPECT_EQ(mp4MuxDone(handle, 0), 0);
  EXPECT_EQ(out.written(), (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_EQ(out.aux_calls().size(), 1u);
  EXPECT_EQ(out.aux_calls()[0].id, BS_AUX_WRITE_AT);
  EXPECT_EQ(out.finish_calls(), 0);
}

TEST_F(PushTest, SettingsChangeAtRunTime) {
  Open();
  mp4_m_settings changed;
  mp4MuxDefaults(&changed, 0);
  changed.stream_compatibility = 11;
  changed.format_type = 3;
  EXPECT_EQ(Push(MP4MUX_PUSH_SETTINGS, &changed), 0u);
  // An 11 is accepted but stored as 10, whereas the format type 9 below makes the request fail.
  EXPECT_EQ(handle->settings.stream_compatibility, 10);
  changed.format_type = 9;
  EXPECT_EQ(Push(MP4MUX_PUSH_SETTINGS, &changed), kPushFailedAnswer);
}

}  // namespace
}  // namespace apitest
