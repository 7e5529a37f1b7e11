// Time control: the small step, gapless audio with its announcements, video held between sync
// samples and re-timed by corrections, and seeded schedules of uneven times through both.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mux/buffers/buffers_test_support.h"
#include "mux/buffers/time_control_audio.h"
#include "mux/buffers/time_control_video.h"
#include "parsers/h264/parser.h"

namespace {

using namespace bufferstest;
using time_control::CAudioTimeControlBuffer;
using time_control::CTimeControlBuffer;
using time_control::CVideoTimeControlBuffer;

// Times in these tests count 100 ns, so 1024 / 48000 s is 213333, rounded down.
constexpr int64_t kAudioFrame = 213333;  // 1024 samples at 48 kHz
constexpr int64_t kVideoFrame = 400000;  // 25 fps

// What the buffers announce, in order.
struct RecordingControl : time_control::CTimeControlManager {
  struct Call {
    bool shift;
    int64_t delta;
    int64_t time;
  };
  // The overrides record and do not call the base, so nothing is passed on: in a Rig the audio's
  // announcements never reach the video. Tests play that part themselves with SetReferenceTime and
  // AddCorrection.
  void AnnounceTime(const uint32_t*, const int64_t* time) override { calls.push_back({false, 0, *time}); }
  void AnnounceShift(const uint32_t*, const int64_t* delta, const int64_t* time) override {
    calls.push_back({true, *delta, *time});
  }
  std::vector<Call> Shifts() const {
    std::vector<Call> out;
    for (const Call& c : calls) {
      if (c.shift) out.push_back(c);
    }
    return out;
  }
  std::vector<int64_t> Times() const {
    std::vector<int64_t> out;
    for (const Call& c : calls) {
      if (!c.shift) out.push_back(c.time);
    }
    return out;
  }
  std::vector<Call> calls;
};

// The first letter of the handler decides the rest: 's' gives track 2 with "aac ", anything else
// track 1 with "h264". The period is in seconds.
mp4_stream_info Timed(const char (&handler)[5], double period) {
  mp4_stream_info r = Record(handler[0] == 's' ? 2 : 1, handler, handler[0] == 's' ? "aac " : "h264");
  r.frame_period = period;
  return r;
}

// One buffer of each kind over a recording control; samples go straight to AddSample.
struct Rig {
  // The fixture and the control come before the buffers, which get pointers to both, so they are
  // destroyed after them. The two buffers are not registered with the manager, so its Push and
  // FlushAll do not reach them.
  Fixture f;
  RecordingControl control;
  CAudioTimeControlBuffer audio{Timed("soun", kAudioFrame / 1e7), f.manager.get(), &control};
  CVideoTimeControlBuffer video{Timed("vide", kVideoFrame / 1e7), f.manager.get(), &control};
};

CMP4BufferedSample* Stamped(int64_t start, int64_t stop, uint32_t size, bool sync = false) {
  // The times are written over the finished sample, so start and stop can be missing independently
  // of each other. The size doubles as the sample's identity in many tests, as it survives any
  // change of the times.
  CMP4BufferedSample* s = Sample(0, 0, sync, size);
  s->start = start;
  s->stop = stop;
  s->duration = TimeBetween(start, stop);
  return s;
}

std::vector<int64_t> Starts(const std::vector<SampleView>& samples) {
  std::vector<int64_t> out;
  for (const SampleView& s : samples) out.push_back(std::get<1>(s));
  return out;
}

std::vector<size_t> Sizes(const std::vector<SampleView>& samples) {
  std::vector<size_t> out;
  for (const SampleView& s : samples) out.push_back(std::get<0>(s).size());
  return out;
}

std::vector<int64_t> Durations(const std::vector<SampleView>& samples) {
  std::vector<int64_t> out;
  for (const SampleView& s : samples) out.push_back(std::get<2>(s) - std::get<1>(s));
  return out;
}

TEST(TimeControl, SmallStepFromTheFramePeriod) {
  struct Case {
    double period;
    uint32_t step;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The step is a thousandth of the frame in 100 ns, rounded down: 1/25 s is 400000 and gives 400,
  // 1/24 s is 416666 and gives 416. Periods that are zero, negative, tiny, too long, infinite or
  // not a number give 1, so the step is never zero.
  const Case cases[] = {{1 / 25.0, 400}, {1 / 29.97, 333}, {1 / 30.0, 333}, {1 / 24.0, 416},  {1001 / 30000.0, 333},
                        {0, 1},          {3, 1},           {-0.04, 1},      {1e-30, 1},       {inf, 1},
                        {std::nan(""), 1}};
  for (const Case& c : cases) EXPECT_EQ(time_control::SmallStep(c.period), c.step) << c.period;
}

TEST(TimeControl, AudioIsMadeGaplessAndItsShiftAnnounced) {
  const int64_t F = kAudioFrame;
  const int64_t M = kMissingTime;
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, int64_t>> times;  // start, stop as pushed
    std::vector<int64_t> starts;                     // as queued
    int64_t shift;                                   // the buffer's running shift afterwards
    std::vector<std::pair<int64_t, int64_t>> announced;  // delta, time
  };
  const Case cases[] = {
      {"one-frame gap", {{0, F}, {F, 2 * F}, {3 * F, 4 * F}, {4 * F, 5 * F}}, {0, F, 2 * F, 3 * F}, -F, {{-F, 3 * F}}},
      {"1 ms jitter", {{0, F}, {F + 10000, 2 * F + 10000}, {2 * F - 10000, 3 * F - 10000}, {3 * F, 4 * F}},
       {0, F, 2 * F, 3 * F}, 0, {}},
      {"gap after samples without stops", {{0, M}, {F, M}, {3 * F, M}}, {0, F, 2 * F}, -F, {{-F, 3 * F}}},
      {"missing start and stop", {{M, M}, {M, M}, {2 * F, 3 * F}}, {0, F, 2 * F}, 0, {}},
      {"pre-roll dropped", {{-F, 0}, {-10, F}, {0, F}, {F, 2 * F}}, {0, F}, 0, {}},
      {"stream starting late keeps its start", {{5 * F, 6 * F}, {6 * F, 7 * F}}, {5 * F, 6 * F}, 0, {}},
      {"overlap moves later", {{0, F}, {F - 150000, 2 * F - 150000}}, {0, F}, 150000, {{150000, F - 150000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // The samples are pushed with their raw times. A pre-roll sample also returns 0, so being
    // dropped is not an error.
    for (const auto& t : c.times) EXPECT_EQ(rig.audio.AddSample(Stamped(t.first, t.second, 10)), 0);
    const std::vector<SampleView> out = Drain(&rig.audio);
    EXPECT_EQ(Starts(out), c.starts);
    // Each stop has to equal the next start, also where the pushed times had 10000 of jitter. Such
    // small differences are evened out without a shift, while the overlap of 150000 is large
    // enough to cause one.
    for (size_t i = 0; i + 1 < out.size(); ++i) EXPECT_EQ(std::get<2>(out[i]), std::get<1>(out[i + 1]));
    EXPECT_EQ(rig.audio.GetTimeShift(), c.shift);
    std::vector<std::pair<int64_t, int64_t>> announced;
    for (const auto& call : rig.control.Shifts()) announced.emplace_back(call.delta, call.time);
    EXPECT_EQ(announced, c.announced);
  }
}

TEST(TimeControl, AudioAnnouncesEveryTwelfthSampleAndItsEnd) {
  Rig rig;
  const int64_t F = kAudioFrame;
  for (int64_t i = 0; i < 30; ++i) ASSERT_EQ(rig.audio.AddSample(Stamped(i * F, (i + 1) * F, 10)), 0);
  // The announcement carries the start of the twelfth and the twenty-fourth sample, which have the
  // indexes 11 and 23.
  EXPECT_EQ(rig.control.Times(), (std::vector<int64_t>{11 * F, 23 * F}));
  EXPECT_EQ(rig.audio.EndOfStream(), 0);
  // The end announces the stop of the last sample, 30F, so that video waiting for the audio can
  // follow up to there.
  EXPECT_EQ(rig.control.Times(), (std::vector<int64_t>{11 * F, 23 * F, 30 * F}));
  EXPECT_EQ(Drain(&rig.audio).size(), 30u);
}

// Video: a sync sample every four frames, sizes 1, 2, ... in arrival order.
void AddFrames(CVideoTimeControlBuffer& video, int first, int count, int64_t frame = kVideoFrame) {
  for (int i = first; i < first + count; ++i) {
    ASSERT_EQ(video.AddSample(Stamped(i * frame, (i + 1) * frame, static_cast<uint32_t>(i + 1), i % 4 == 0)), 0);
  }
}

TEST(TimeControl, VideoKeepsSamplesOfOneStartInArrivalOrder) {
  Rig rig;
  for (uint32_t size : {1u, 2u, 3u}) ASSERT_EQ(rig.video.AddSample(Stamped(800000, 1200000, size, size == 1)), 0);
  // Nothing has announced a time yet, so all three are held, and EndOfStream is what lets them
  // out.
  EXPECT_EQ(rig.video.GetWithheldCount(), 3u);
  EXPECT_EQ(rig.video.EndOfStream(), 0);
  const std::vector<SampleView> out = Drain(&rig.video);
  EXPECT_EQ(Sizes(out), (std::vector<size_t>{1, 2, 3}));
  // Equal starts would give a sample no duration, so the later ones are moved up by one unit each,
  // which keeps their order of arrival.
  EXPECT_EQ(Starts(out), (std::vector<int64_t>{800000, 800001, 800002}));
  EXPECT_EQ(std::get<2>(out.back()), 800002 + kVideoFrame) << "the last lasts a frame";
}

TEST(TimeControl, VideoGroupsGoOutAtTheAnnouncedSyncSample) {
  {
    Rig rig;
    AddFrames(rig.video, 0, 2);
    int64_t late = 100 * kVideoFrame;
    rig.video.SetReferenceTime(&late);
    EXPECT_TRUE(Drain(&rig.video).empty()) << "fewer than three held";
  }
  {
    Rig rig;
    AddFrames(rig.video, 0, 6);
    // The second sync sample is frame 4 and starts at 1600000. A reference time of 1599999
    // releases nothing, and 1600000 releases frames 0 to 3. Frames 4 and 5 belong to the next
    // group and remain held.
    int64_t before = 4 * kVideoFrame - 1;
    rig.video.SetReferenceTime(&before);
    EXPECT_TRUE(Drain(&rig.video).empty()) << "the second sync sample starts later";
    int64_t at = 4 * kVideoFrame;
    rig.video.SetReferenceTime(&at);
    EXPECT_EQ(Sizes(Drain(&rig.video)), (std::vector<size_t>{1, 2, 3, 4}));
    EXPECT_EQ(rig.video.GetWithheldCount(), 2u);
  }
  {
    Rig rig;  // a lone video stream announces its own sync samples
    // No reference time is set in this block. Frame 4 is itself the signal: its arrival releases
    // the four frames before it.
    rig.video.SetAnnounceOwnSync();
    AddFrames(rig.video, 0, 4);
    EXPECT_TRUE(Drain(&rig.video).empty());
    AddFrames(rig.video, 4, 1);
    const std::vector<SampleView> out = Drain(&rig.video);
    EXPECT_EQ(Sizes(out), (std::vector<size_t>{1, 2, 3, 4}));
    EXPECT_EQ(Durations(out), std::vector<int64_t>(4, kVideoFrame));
  }
}

TEST(TimeControl, VideoIsRetimedByCorrections) {
  const int64_t F = kVideoFrame;
  struct Case {
    const char* name;
    double period;  // 0: no widening, a step of 1
    int64_t delta, time;
    std::vector<int64_t> durations;  // of the first group of four
    int32_t next;                    // the next AddSample's status
  };
  const Case cases[] = {
      {"later: the sample at the time lasts longer", 0.04, 100000, 2 * F + 5, {F, F, F + 100000, F}, 0},
      {"earlier: taken from the window's start on", 0.04, -100000, 2 * F, {F - 100000, F, F, F}, 0},
      {"earlier inside one sample", 0, -100000, F + 300000, {F, F - 100000, F, F}, 0},
      {"earlier over two samples", 0, -500000, F + 300000, {F - 200000, F - 300000, F, F}, 0},
      {"larger than the samples it can take from", 0, -500000, 100, {F, F, F, F}, -25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    RecordingControl control;
    CVideoTimeControlBuffer video(Timed("vide", c.period), f.manager.get(), &control);
    AddFrames(video, 0, 6);
    video.AddCorrection(c.delta, c.time);
    // The running shift takes in the correction at once, before any group it applies to has gone
    // out.
    EXPECT_EQ(video.GetTimeShift(), c.delta);
    int64_t at = 4 * F;
    video.SetReferenceTime(&at);
    const std::vector<SampleView> out = Drain(&video);
    EXPECT_EQ(Durations(out), c.durations);
    // The correction is used up in all rows, including the one where it could not be applied.
    EXPECT_EQ(video.GetPendingCorrectionCount(), 0u);
    // A correction that fails while a group goes out is reported by the next AddSample. The sample
    // passed in is still taken: size 7 appears in the later group even in the row that returns
    // -25.
    EXPECT_EQ(video.AddSample(Stamped(6 * F, 7 * F, 7)), c.next);
    // Later groups still go out, following on from the one before.
    AddFrames(video, 7, 2);
    // Frame 8 is the next sync sample, so its start releases frames 4 to 7, with the sizes 5 to 8.
    at = 8 * F;
    video.SetReferenceTime(&at);
    const std::vector<SampleView> later = Drain(&video);
    ASSERT_EQ(Sizes(later), (std::vector<size_t>{5, 6, 7, 8}));
    // The later group starts where the corrected one ended. In the first row that is 4F + 100000 =
    // 1700000, so a correction moves everything after it.
    EXPECT_EQ(std::get<1>(later.front()), std::get<2>(out.back()));
  }
}

TEST(TimeControl, CorrectionPastTheLastSampleIsDroppedAtTheEnd) {
  Rig rig;
  AddFrames(rig.video, 0, 6);
  // The time lies far behind the six frames, so no group contains it. It stays pending when the
  // first group goes out, and the end drops it without an error.
  rig.video.AddCorrection(-100000, 100 * kVideoFrame);
  int64_t at = 4 * kVideoFrame;
  rig.video.SetReferenceTime(&at);
  EXPECT_EQ(rig.video.GetPendingCorrectionCount(), 1u) << "kept for a later group";
  EXPECT_EQ(rig.video.EndOfStream(), 0);
  EXPECT_EQ(rig.video.GetPendingCorrectionCount(), 0u);
  EXPECT_EQ(Sizes(Drain(&rig.video)), (std::vector<size_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(rig.video.GetWithheldCount(), 0u);
}

// Seeded schedules of uneven times through a manager's audio and video buffers: every sample
// comes out once, video in arrival order, audio back to back, and no time is missing or
// negative.
TEST(TimeControl, SeededSchedulesLoseNothing) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    // The standard fixes the numbers this generator gives for a seed, and plain remainders are
    // used in place of library distributions, so a failing seed can be run again with the same
    // schedule.
    std::mt19937 random(seed);
    // Each call draws a number even when its outcome is not used further. Adding or reordering
    // calls changes the whole schedule of every seed after that point.
    auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
    Fixture f;
    f.engine.settings.bufferingMode = 1;
    CMP4Buffer* video = f.Add(Timed("vide", 0.04), kVideoFrame);
    CMP4Buffer* audio = f.Add(Timed("soun", kAudioFrame / 1e7), kAudioFrame);
    ASSERT_NE(dynamic_cast<CVideoTimeControlBuffer*>(video), nullptr);
    ASSERT_NE(dynamic_cast<CAudioTimeControlBuffer*>(audio), nullptr);
    std::vector<SampleView> videoOut, audioOut;
    uint32_t audioIn = 0, videoIn = 0;
    int64_t audioTime = 0, videoTime = 0;
    const int syncEvery = 1 + static_cast<int>(random() % 40);
    while (videoIn < 300) {
      // The stream that is behind gets the next sample, which interleaves audio and video by time.
      if (audioTime <= videoTime) {
        // The jitter lies between -10000 and 10000, at most 1 ms to either side.
        int64_t start = audioTime + static_cast<int64_t>(random() % 20001) - 10000;
        if (chance(3)) start += kAudioFrame;  // a gap
        if (audioIn < 2 && chance(50)) start = -kAudioFrame;  // pre-roll
        // The stop is computed before the start may be set to missing, so some samples carry a
        // stop alone, and others neither.
        const int64_t stop = chance(10) ? kMissingTime : start + kAudioFrame;
        if (chance(5)) start = kMissingTime;
        ASSERT_GE(audio->AddSample(Stamped(start, stop, 1 + audioIn)), 0);
        ++audioIn;
        audioTime += kAudioFrame;
      } else {
        int64_t start = videoTime;
        if (chance(5)) start = videoTime - kVideoFrame;  // a duplicate or backwards
        if (chance(3)) start = kMissingTime;
        // The generator gives 32 bits, so the shifted value stays below 2^62 and fits into the
        // signed type.
        if (chance(1)) start = static_cast<int64_t>(random()) << 30;  // huge
        const bool sync = videoIn % syncEvery == 0;
        const int32_t status = video->AddSample(Stamped(start, AddTimes(start, kVideoFrame), 1 + videoIn, sync));
        // -25 is accepted because the audio's corrections can ask for more time than the video can
        // give up. The sample still counts as taken, as the totals below require.
        ASSERT_TRUE(status == 0 || status == -25) << status;
        ++videoIn;
        videoTime += kVideoFrame;
      }
      // Draining at random moments checks that order and continuity hold across reads and not just
      // in one full queue.
      if (chance(10)) {
        for (const SampleView& s : Drain(video)) videoOut.push_back(s);
        for (const SampleView& s : Drain(audio)) audioOut.push_back(s);
      }
    }
    const int32_t flushed = f.manager->FlushAll();
    EXPECT_TRUE(flushed == 0 || flushed == -25) << flushed;
    for (const SampleView& s : Drain(video)) videoOut.push_back(s);
    for (const SampleView& s : Drain(audio)) audioOut.push_back(s);
    // Video must come out complete. No such count is asked of the audio, because its pre-roll
    // samples are dropped by design.
    ASSERT_EQ(videoOut.size(), videoIn);
    for (size_t i = 0; i < videoOut.size(); ++i) EXPECT_EQ(std::get<0>(videoOut[i]).size(), i + 1);
    ASSERT_FALSE(audioOut.empty());
    for (const std::vector<SampleView>* out : {&videoOut, &audioOut}) {
      for (const SampleView& s : *out) {
        EXPECT_GE(std::get<1>(s), 0);
        EXPECT_GT(std::get<2>(s), std::get<1>(s));
        EXPECT_NE(std::get<2>(s), kMissingTime);
      }
    }
    for (size_t i = 0; i + 1 < audioOut.size(); ++i) {
      EXPECT_EQ(std::get<2>(audioOut[i]), std::get<1>(audioOut[i + 1])) << i;
      // Sizes were handed out rising from 1. Dropped samples leave gaps in the row, so the sizes
      // must increase but need not be consecutive.
      EXPECT_LT(std::get<0>(audioOut[i]).size(), std::get<0>(audioOut[i + 1]).size()) << "in arrival order";
    }
  }
}

TEST(TimeControl, ManagerGivesAudioAndVideoTheirBuffersAndALoneVideoItsOwnSync) {
  Fixture f;
  f.engine.settings.bufferingMode = 1;
  auto* video = dynamic_cast<CVideoTimeControlBuffer*>(f.Add(Record(1, "vide", "h264"), kVideoFrame));
  ASSERT_NE(video, nullptr);
  // The manager sees a single video stream and no audio at this point, and it lets the video
  // follow its own sync samples. The call therefore comes after the streams are added and before
  // the frames.
  ASSERT_EQ(f.manager->OnOutputStarted(), 0);
  AddFrames(*video, 0, 5);
  EXPECT_EQ(Drain(video).size(), 4u) << "released at its second sync sample";

  Fixture both;
  both.engine.settings.bufferingMode = 1;
  auto* paired = dynamic_cast<CVideoTimeControlBuffer*>(both.Add(Record(1, "vide", "h264"), kVideoFrame));
  ASSERT_NE(dynamic_cast<CAudioTimeControlBuffer*>(both.Add(Record(2, "soun", "aac "), kAudioFrame)), nullptr);
  ASSERT_EQ(both.manager->OnOutputStarted(), 0);
  AddFrames(*paired, 0, 5);
  EXPECT_TRUE(Drain(paired).empty()) << "waits for the audio's time";
  both.manager->RemoveStream(2);
  int64_t at = 4 * kVideoFrame;
  // An announcement carries the track id of its sender, and the buffer with that id is left out.
  // The same time under another id releases the group below, although track 2 has been removed by
  // then.
  both.manager->TimeControl().AnnounceTime(&paired->GetRecord().track_id, &at);
  EXPECT_TRUE(Drain(paired).empty()) << "a buffer does not hear itself";
  const uint32_t gone = 2;
  both.manager->TimeControl().AnnounceTime(&gone, &at);
  EXPECT_EQ(Drain(paired).size(), 4u);

  // Timecode and subtitle streams keep the buffers they get outside time control.
  for (const mp4_stream_info& record : {Record(3, "tmcd", "tmcd"), Record(4, "subt", "stpp")}) {
    CMP4Buffer* plain = both.Add(record, 0);
    ASSERT_NE(plain, nullptr) << record.handler;
    EXPECT_EQ(dynamic_cast<CTimeControlBuffer*>(plain), nullptr) << record.handler;
  }
}

// A stream without further sync samples is not held to its end: every frame of the intra
// refresh fixture comes out, and held samples stay within the limits of an open group.
TEST(TimeControl, StreamWithoutFurtherSyncSamplesIsHeldWithinTheLimits) {
  const std::vector<uint8_t> stream = ReadFixture("h264_intra_refresh.264");
  ASSERT_FALSE(stream.empty());
  size_t frames[2] = {0, 0};
  // The mode is used both as the setting and as the index, so frames[0] is the count without time
  // control and serves as the reference for frames[1].
  for (uint8_t mode : {0, 1}) {
    Fixture f;
    f.engine.settings.bufferingMode = mode;
    CMP4Buffer* video = f.Add(Record(1, "vide", "h264"), kVideoFrame);
    ASSERT_EQ(dynamic_cast<CVideoTimeControlBuffer*>(video) != nullptr, mode == 1);
    for (size_t at = 0; at < stream.size(); at += 4096) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(4096, stream.size() - at));
      ASSERT_GE(f.manager->Push(1, stream.data() + at, n, kMissingTime, kMissingTime), 0);
    }
    ASSERT_EQ(f.manager->FlushAll(), 0);
    frames[mode] = Drain(video).size();
  }
  EXPECT_EQ(frames[1], frames[0]);
  EXPECT_EQ(frames[1], 100u);

  struct Case {
    const char* name;
    int64_t spacing;  // between starts
    size_t count;
    size_t peakLimit;
  };
  // The first row spans 700 frames, or 28 s, so it tests the duration limit as long as that limit
  // is shorter. In the second row the starts are one unit apart, so the number of samples is what
  // has to trigger the release. In the third the starts are 2^50 apart, and each jump ends the
  // group at once.
  const Case cases[] = {
      {"20 s of frames", kVideoFrame, 700, static_cast<size_t>(CMP4Buffer::kMaxOpenGroupDuration / kVideoFrame)},
      {"many samples close together", 1, CVideoTimeControlBuffer::kMaxHeldSamples + 500,
       CVideoTimeControlBuffer::kMaxHeldSamples},
      {"a huge jump", int64_t{1} << 50, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    size_t peak = 0;
    for (size_t i = 0; i < c.count; ++i) {
      // The first sample is the only sync sample, so no later one can release the group and the
      // limits alone must do it.
      ASSERT_EQ(rig.video.AddSample(Stamped(static_cast<int64_t>(i) * c.spacing, static_cast<int64_t>(i + 1) * c.spacing,
                                            static_cast<uint32_t>(1 + i % 200), i == 0)),
                0);
      // The count is taken after each AddSample, so a buffer that goes over the limit and releases
      // too late is caught too.
      peak = std::max(peak, rig.video.GetWithheldCount());
    }
    EXPECT_LE(peak, c.peakLimit);
    EXPECT_EQ(rig.video.EndOfStream(), 0);
    // Reaching a limit releases samples early but must not lose them, so the drained number equals
    // the number added.
    EXPECT_EQ(Drain(&rig.video).size(), c.count);
  }
}

}  // namespace
