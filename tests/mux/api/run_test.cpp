// The run over file inputs: every byte reaches the engine once, inputs end once, failures
// and aborts stop the run.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_host.h"

namespace apitest {
namespace {

// Runs mp4Mux over two real elementary streams and compares what the scripted engine received with
// the files' own bytes. Video is added first and so has stream id 1, audio id 2.
class RunTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    video = ReadFile(Fixture("h264_nobframes.264"));
    audio = ReadFile(Fixture("aac_lc.adts"));
    // An empty fixture would let the byte comparisons pass without testing anything. A fatal
    // failure in SetUp keeps the test body from running.
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(audio.empty());
  }

  // A handle with both fixtures as inputs and a memory output.
  void Open() {
    ASSERT_NE(NewHandle(), nullptr);
    ASSERT_EQ(mp4MuxAddFile(handle, nullptr, Fixture("h264_nobframes.264").c_str()), 0);
    ASSERT_EQ(mp4MuxAddFile(handle, nullptr, Fixture("aac_lc.adts").c_str()), 0);
    ASSERT_EQ(mp4MuxInitFileBS(handle, 0, out.stream()), 0);
  }

  // Makes the host offer data_ctr and answer n for any input. The tests call it before they create
  // the handle.
  void PaceWith(uint32_t n) {
    host.names.insert("data_ctr");
    host.data_ctr = [n](bufstream_tt*, uint32_t) { return n; };
  }

  std::vector<uint8_t> video, audio;
  testsupport::MemoryBufstream out;
};

class RunReadSizeTest : public RunTest, public ::testing::WithParamInterface<uint32_t> {};

// 0 stands for a host without data_ctr.
TEST_P(RunReadSizeTest, EngineGetsEveryByteOnceAndOneEndPerInput) {
  // For 0 the callback is not offered at all, so the library picks its own read size.
  if (GetParam() != 0) PaceWith(GetParam());
  Open();
  EXPECT_EQ(mp4Mux(handle), 0);
  EXPECT_EQ(script.streams[1].bytes, video);
  EXPECT_EQ(script.streams[2].bytes, audio);
  ASSERT_EQ(script.ended_streams.size(), 2u);
  EXPECT_NE(script.ended_streams[0], script.ended_streams[1]);
  EXPECT_EQ(mp4MuxDone(handle, 0), 0);
  EXPECT_TRUE(host.errors.empty());
}

// 1 and 7 force many tiny reads, and 7 also leaves pieces that fit no power of two. 262144 and
// 262145 lie on either side of 256 KiB, and 1048576 asks for far more than that at once.
INSTANTIATE_TEST_SUITE_P(ReadSizes, RunReadSizeTest,
                         ::testing::Values(0u, 1u, 7u, 4096u, 65536u, 262144u, 262145u, 1048576u));

// A stream that refuses its size, or answers without one, is read until it gives no byte:
// the piece at its end that no full request could take is read too.
TEST_F(RunTest, HostStreamWithoutSizeEndsWhereItGivesNoMore) {
  // An answer of 1 is a refusal. 0 claims success but fills in no size, so the library must not
  // rely on the answer alone.
  for (const uint32_t size_answer : {1u, 0u}) {
    for (const uint32_t pace : {0u, 1000u}) {
      SCOPED_TRACE("size answer " + std::to_string(size_answer) + ", pace " + std::to_string(pace));
      // Assigning a new host also drops the data_ctr of the previous round, so pace 0 really runs
      // without one.
      host = TestHost();
      script = testsupport::RecordingEngineScript();
      if (pace != 0) PaceWith(pace);
      testsupport::MemoryBufstream input(audio);
      input.set_available(262144);
      input.SetAuxAnswer(BS_AUX_TOTAL_SIZE, size_answer);
      ASSERT_NE(NewHandle(), nullptr);
      ASSERT_EQ(mp4MuxAddFileBS(handle, nullptr, input.stream()), 0);
      ASSERT_EQ(mp4MuxInitFileBS(handle, 0, out.stream()), 0);
      EXPECT_EQ(mp4Mux(handle), 0);
      EXPECT_EQ(script.streams[1].bytes, audio);
      EXPECT_EQ(script.ended_streams.size(), 1u);
      EXPECT_EQ(mp4MuxDone(handle, 0), 0);
      EXPECT_EQ(input.finish_calls(), 0);  // the host's stream stays the host's
      mp4MuxFree(handle);
      handle = nullptr;
    }
  }
}

// A host stream that tells nothing of what it can give at once; counts the requests it
// refuses within one feeding step.
class RefusalCounter {
 public:
  // Puts a stream of its own in front of inner and forwards the calls. The slots are plain
  // function pointers, so the lambdas cannot capture and find the object through state instead.
  // Because state holds this, the object must not be copied or moved while its stream is in use.
  explicit RefusalCounter(bufstream_tt* inner) : inner_(inner) {
    record_.state = this;
    record_.request = [](bufstream_tt* bs, uint32_t n) {
      RefusalCounter* self = From(bs);
      uint8_t* p = self->inner_->request(self->inner_, n);
      // Only a null answer counts as refused. A request that succeeds does not reset the count;
      // NewStep alone does.
      if (!p) self->most_ = std::max(self->most_, ++self->in_step_);
      return p;
    };
    record_.advance = [](bufstream_tt* bs, uint32_t n) { return From(bs)->inner_->advance(From(bs)->inner_, n); };
    record_.aux_request = [](bufstream_tt* bs, uint32_t offset, uint32_t id, void* p, uint32_t size) {
      return From(bs)->inner_->aux_request(From(bs)->inner_, offset, id, p, size);
    };
  }
  bufstream_tt* stream() { return &record_; }
  void NewStep() { in_step_ = 0; }
  int most() const { return most_; }

 private:
  static RefusalCounter* From(bufstream_tt* bs) { return static_cast<RefusalCounter*>(bs->state); }
  bufstream_tt record_{};
  bufstream_tt* inner_;
  int in_step_ = 0;
  int most_ = 0;
};

TEST_F(RunTest, RefusedRequestsStayFewPerStep) {
  for (const bool sized : {true, false}) {
    // 0xFFFFFFFE is the largest amount that can be asked for, as 0xFFFFFFFF means end of input.
    for (const uint32_t asked : {1048576u, 0xFFFFFFFEu}) {
      host = TestHost();
      script = testsupport::RecordingEngineScript();
      testsupport::MemoryBufstream input(audio);
      // The stream refuses larger requests, so the library has to work its way down from the
      // amount asked. Halving a 32-bit count takes at most 32 tries, the bound checked below,
      // while shrinking by small steps would take thousands.
      input.set_piece_limit(1000);
      if (!sized) input.SetAuxAnswer(BS_AUX_TOTAL_SIZE, 1);
      RefusalCounter counter(input.stream());
      host.names.insert("data_ctr");
      host.data_ctr = [&counter, asked](bufstream_tt*, uint32_t) {
        // The library asks data_ctr before it feeds an input, so each call marks the start of a
        // new step.
        counter.NewStep();
        return asked;
      };
      ASSERT_NE(NewHandle(), nullptr);
      ASSERT_EQ(mp4MuxAddFileBS(handle, nullptr, counter.stream()), 0);
      ASSERT_EQ(mp4MuxInitFileBS(handle, 0, out.stream()), 0);
      EXPECT_EQ(mp4Mux(handle), 0);
      EXPECT_EQ(script.streams[1].bytes, audio) << sized << " " << asked;
      EXPECT_EQ(script.ended_streams.size(), 1u);
      EXPECT_LE(counter.most(), 32) << sized << " " << asked;
      mp4MuxFree(handle);
      handle = nullptr;
    }
  }
}

TEST_F(RunTest, EndOfInputFromDataCounterEndsAtOnce) {
  const int k = 4;
  int calls = 0;
  host.names.insert("data_ctr");
  // Calls one to three give 4096 bytes each and the fourth ends the input, so the engine gets
  // 12288 bytes and nothing after them. The fixture must be longer than that.
  host.data_ctr = [&calls](bufstream_tt*, uint32_t) { return ++calls == k ? 0xFFFFFFFFu : 4096u; };
  ASSERT_NE(NewHandle(), nullptr);
  ASSERT_EQ(mp4MuxAddFile(handle, nullptr, Fixture("aac_lc.adts").c_str()), 0);
  ASSERT_EQ(mp4MuxInitFileBS(handle, 0, out.stream()), 0);
  EXPECT_EQ(mp4Mux(handle), 0);
  EXPECT_EQ(script.streams[1].bytes, std::vector<uint8_t>(audio.begin(), audio.begin() + (k - 1) * 4096));
  EXPECT_EQ(script.ended_streams.size(), 1u);
}

TEST_F(RunTest, UnsettledStreamGetsItsBytesAgainTogether) {
  PaceWith(1000);
  // Status 11 asks for more data, and the library keeps the bytes. After three such answers the
  // fourth call carries 4 x 1000 bytes, so the first recorded piece is 4000 long.
  script.add_sample_statuses = {11, 11, 11};
  ASSERT_NE(NewHandle(), nullptr);
  ASSERT_EQ(mp4MuxAddFile(handle, nullptr, Fixture("aac_lc.adts").c_str()), 0);
  ASSERT_EQ(mp4MuxInitFileBS(handle, 0, out.stream()), 0);
  EXPECT_EQ(mp4Mux(handle), 0);
  EXPECT_EQ(script.streams[1].bytes, audio);
  EXPECT_EQ(script.streams[1].pieces[0].length, 4000u);
}

TEST_F(RunTest, TooManyKeptBytesFail) {
  PaceWith(65536);
  // More answers of 11 than can be used, so the stream never settles. Eight pieces of 65536 make
  // 524288 kept bytes; a ninth would make 589824, which the input of 600000 bytes could still
  // supply.
  script.add_sample_statuses.assign(20, 11);
  testsupport::MemoryBufstream input(std::vector<uint8_t>(600000, 0x47));
  ASSERT_NE(NewHandle(), nullptr);
  ASSERT_EQ(mp4MuxAddFileBS(handle, nullptr, input.stream()), 0);
  ASSERT_EQ(mp4MuxInitFileBS(handle, 0, out.stream()), 0);
  EXPECT_EQ(mp4Mux(handle), 1);
  EXPECT_TRUE(host.HasError("M418:add_sample failed, code -120"));
  EXPECT_EQ(script.add_sample_calls, 8u);  // the ninth piece is refused before the engine
  EXPECT_EQ(mp4MuxDone(handle, 0), 1);
}

// Bytes kept for one input never mix with another input's, also while neither has an ID.
TEST_F(RunTest, KeptBytesStayWithTheirInput) {
  PaceWith(1000);
  // One answer for the first piece of each input, so both have kept bytes at the same time.
  script.add_sample_statuses = {11, 11};
  Open();
  EXPECT_EQ(mp4Mux(handle), 0);
  EXPECT_EQ(script.streams[1].bytes, video);
  EXPECT_EQ(script.streams[2].bytes, audio);
}

TEST_F(RunTest, HeldInputSkipsOnePass) {
  PaceWith(4096);
  std::vector<uint32_t> order;
  script.on_add_sample = [&order](mp4mux::IMuxEngineOwner& owner, uint32_t id, size_t call) {
    order.push_back(id);
    // Calls count from 1, so this is the audio's first piece. The next pass leaves out video and
    // reads audio alone, then video is read again although the flag was not cleared: 1, 2, 2, 1,
    // 2.
    if (call == 2) owner.SetHoldFlag(1, true);
  };
  Open();
  EXPECT_EQ(mp4Mux(handle), 0);
  ASSERT_GE(order.size(), 5u);
  EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + 5), (std::vector<uint32_t>{1, 2, 2, 1, 2}));
  EXPECT_EQ(script.streams[1].bytes, video);
}

// Without data_ctr the engine's flag alone decides: a held input is left unread until the
// engine lets it go, or until no other input is left to read.
TEST_F(RunTest, HeldInputWaitsWithoutDataCounter) {
  for (const bool let_go : {true, false}) {
    SCOPED_TRACE(let_go ? "let go" : "held to the end");
    host = TestHost();
    script = testsupport::RecordingEngineScript();
    std::vector<uint32_t> order;
    size_t ends_before_video_again = 0;
    script.on_add_sample = [&](mp4mux::IMuxEngineOwner& owner, uint32_t id, size_t call) {
      order.push_back(id);
      if (call == 1) owner.SetHoldFlag(1, true);
      if (call == 4 && let_go) owner.SetHoldFlag(1, false);
      // Stores the number of ended inputs plus one, because 0 means that video has not been read
      // again yet. A 1 thus says no input had ended, a 2 that the audio had.
      if (id == 1 && call > 1 && ends_before_video_again == 0) ends_before_video_again = script.ended_streams.size() + 1;
    };
    testsupport::MemoryBufstream audio_input(audio);
    audio_input.set_available(4096);  // reads of 4096 bytes: many passes
    ASSERT_NE(NewHandle(), nullptr);
    ASSERT_EQ(mp4MuxAddFile(handle, nullptr, Fixture("h264_nobframes.264").c_str()), 0);
    ASSERT_EQ(mp4MuxAddFileBS(handle, nullptr, audio_input.stream()), 0);
    ASSERT_EQ(mp4MuxInitFileBS(handle, 0, out.stream()), 0);
    EXPECT_EQ(mp4Mux(handle), 0);
    ASSERT_GE(order.size(), 5u);
    if (let_go) {
      EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + 5), (std::vector<uint32_t>{1, 2, 2, 2, 1}));
      EXPECT_EQ(ends_before_video_again, 1u) << "read again while the audio goes on";
    } else {
      // The search starts after the first entry, which is the video's own first piece. All audio
      // pieces must lie before the next 1.
      const auto video_again = std::find(order.begin() + 1, order.end(), 1u);
      EXPECT_EQ(static_cast<size_t>(std::count(order.begin(), video_again, 2u)), script.streams[2].pieces.size());
      EXPECT_EQ(ends_before_video_again, 2u) << "read again once the audio has ended";
    }
    EXPECT_EQ(script.streams[1].bytes, video);
    EXPECT_EQ(script.streams[2].bytes, audio);
    mp4MuxFree(handle);
    handle = nullptr;
  }
}

TEST_F(RunTest, ThirtyTwoInputsWithLargeTrackIds) {
  PaceWith(8192);
  // 201 and 101, then 102 to 131, make 32 ids. They lie far above the number of inputs and are not
  // in rising order, so an id used as an index, or a sorted order taken for granted, would show.
  script.track_ids = {201, 101};
  for (uint32_t id = 102; id < 132; ++id) script.track_ids.push_back(id);
  ASSERT_NE(NewHandle(), nullptr);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(mp4MuxAddFile(handle, nullptr, Fixture("aac_lc.adts").c_str()), 0);
  ASSERT_EQ(mp4MuxInitFileBS(handle, 0, out.stream()), 0);
  EXPECT_EQ(mp4Mux(handle), 0);
  ASSERT_EQ(script.streams.size(), 32u);
  for (const auto& stream : script.streams) EXPECT_EQ(stream.second.bytes, audio) << stream.first;
  EXPECT_EQ(script.ended_streams.size(), 32u);
}

TEST_F(RunTest, FailuresStopTheRun) {
  struct Case {
    const char* name;
    std::function<void(testsupport::RecordingEngineScript&, TestHost&)> arrange;
    // Null when no particular line is expected, as for the abort through yield.
    const char* error;
  } cases[] = {
      {"never finishing", [](auto& s, auto&) { s.finishes = false; },
       "M411:Output not finished after all inputs ended\n"},
      {"end of stream", [](auto& s, auto&) { s.end_of_stream_status = -25; }, "M419:end_of_stream failed, code -25\n"},
      {"add sample", [](auto& s, auto& h) {
         // The first piece is accepted and the second refused, in a run paced by data_ctr. The
         // M418 line then has no line end, while in the unpaced row below it has one.
         s.add_sample_statuses = {0, -28};
         h.names.insert("data_ctr");
         h.data_ctr = [](bufstream_tt*, uint32_t) { return 4096u; };
       }, "M418:add_sample failed, code -28"},
      {"add sample of the remainder", [](auto& s, auto&) { s.add_sample_statuses = {0, 0, -28}; },
       "M418:add_sample failed, code -28\n"},
      {"yield", [](auto&, auto& h) { h.yield_abort_at = 3; }, nullptr},
  };
  for (const Case& c : cases) {
    host = TestHost();
    script = testsupport::RecordingEngineScript();
    // Has to come before Open, since the handle is created there with the callbacks the host
    // offers.
    c.arrange(script, host);
    Open();
    EXPECT_EQ(mp4Mux(handle), 1) << c.name;
    if (c.error) {
      EXPECT_TRUE(host.HasError(c.error)) << c.name;
    }
    EXPECT_EQ(mp4MuxDone(handle, 0), 1) << c.name;
    mp4MuxFree(handle);
    handle = nullptr;
    // Checked after the free, so it holds whichever call destroys the engine, and it catches a
    // second destruction as well.
    EXPECT_EQ(script.engines_destroyed, 1) << c.name;
  }
}

// A file that loses its end while it is read (another process truncates it) fails the run,
// with the line that names it.
TEST_F(RunTest, InputTruncatedWhileReadIsNamed) {
  const std::string path = TempPath("in.264");
  {
    // The inner scope closes the copy, so all its bytes are in the file before the library opens
    // it.
    std::ofstream copy(path, std::ios::binary);
    copy.write(reinterpret_cast<const char*>(video.data()), static_cast<std::streamsize>(video.size()));
  }
  ASSERT_NE(NewHandle(), nullptr);
  ASSERT_EQ(mp4MuxAddFile(handle, nullptr, path.c_str()), 0);
  ASSERT_EQ(mp4MuxInitFileBS(handle, 0, out.stream()), 0);
  const size_t kept = video.size() / 2;
  // Cut only after the add, so the size the library already knows is the full one and the error
  // can name both numbers.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kept)), 0);
  EXPECT_EQ(mp4Mux(handle), 1);
  EXPECT_EQ(host.errors, (std::vector<std::string>{"input \"" + path + "\": truncated while read: " +
                                                   std::to_string(kept) + " of " + std::to_string(video.size()) +
                                                   " bytes read"}));
  // The half that was still readable has reached the engine before the run fails.
  EXPECT_EQ(script.streams[1].bytes, std::vector<uint8_t>(video.begin(), video.begin() + kept));
  std::remove(path.c_str());
}

TEST_F(RunTest, FreeWithoutDoneClosesInputs) {
  // With these names offered, the library allocates through the host's counted functions, and
  // equal counts after the free show that nothing is left over.
  host.names.insert({"malloc", "free"});
  Open();
  mp4MuxFree(handle);
  handle = nullptr;
  EXPECT_EQ(host.malloc_calls, host.free_calls);
}

}  // namespace
}  // namespace apitest
