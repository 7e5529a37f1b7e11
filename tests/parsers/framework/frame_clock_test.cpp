// The parsers' exact clock: over runs of many hours at the usual audio and video rates, every
// reading stays within half a 100-ns unit of the exact time, and every duration between two
// readings is the exact one rounded down or up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "parsers/framework/frame_clock.h"
#include "parsers/framework/media_time.h"

namespace {

// Twice the distance, in 100-ns units times rate, between a reading and the exact time of
// `periods` periods of 1/rate s: at most rate means at most half a unit.
__int128 TwiceTheError(int64_t reading, __int128 periods, int64_t rate) {
  const __int128 error = __int128{reading} * rate - periods * kTimeUnitsPerSecond;
  return 2 * (error < 0 ? -error : error);
}

struct LongRun {
  const char* name;
  ClockStep step;
  int64_t steps;
};

// Ten hours of each stream, and the 100-ns steps that need no rounding at all.
const LongRun kRuns[] = {
    {"aac_44100", {1024, 44100}, 1550391},
    {"aac_48000", {1024, 48000}, 1687500},
    {"aac_22050", {1024, 22050}, 775196},
    {"aac_960_at_44100", {960, 44100}, 1653750},
    {"aac_8000", {1024, 8000}, 281250},
    {"ntsc_video", {1001, 30000}, 1078921},
    {"ntsc_fields", {2002, 60000}, 1078921},
    {"film_video", {1001, 24000}, 863137},
    {"a_third", {1, 3}, 108000},
    {"hundred_ns", {213333, kTimeUnitsPerSecond}, 1687500},
};

class FrameClockRun : public ::testing::TestWithParam<LongRun> {};

TEST_P(FrameClockRun, NeverMoreThanHalfAUnitFromExact) {
  const LongRun& run = GetParam();
  const int64_t rate = run.step.rate;
  const int64_t shortest = run.step.count * kTimeUnitsPerSecond / rate;
  CFrameClock clock;
  EXPECT_EQ(clock.Now(), 0);
  for (int64_t n = 1; n <= run.steps; ++n) {
    const int64_t before = clock.Now();
    const int64_t after = clock.After(run.step);
    ASSERT_EQ(clock.Now(), before) << "After moved the clock";
    clock.Advance(run.step);
    ASSERT_EQ(clock.Now(), after) << n;
    ASSERT_LE(TwiceTheError(after, __int128{n} * run.step.count, rate), rate) << "step " << n;
    const int64_t duration = after - before;
    ASSERT_TRUE(duration == shortest || duration == shortest + 1) << "step " << n << ": " << duration;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameClockRun, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<LongRun>& info) { return std::string(info.param.name); });

TEST(FrameClock, StaysExactFarFromItsStart) {
  // A billion frames in one step (about 6.8 years of 48 kHz AAC), then frames one by one.
  const ClockStep frame{1024, 48000};
  CFrameClock clock;
  clock.Advance({frame.count * 1000000000, frame.rate});
  for (int64_t n = 1; n <= 1000; ++n) {
    clock.Advance(frame);
    ASSERT_LE(TwiceTheError(clock.Now(), (__int128{1000000000} + n) * frame.count, frame.rate), frame.rate) << n;
  }
}

TEST(FrameClock, AnotherRateContinuesFromTheReading) {
  CFrameClock clock;
  for (int i = 0; i < 3; ++i) clock.Advance({1024, 44100});
  const int64_t change = clock.Now();
  EXPECT_EQ(change, 696599);  // 3072 / 44100 s = 696598.64
  for (int64_t n = 1; n <= 1000; ++n) {
    clock.Advance({1024, 48000});
    ASSERT_LE(TwiceTheError(clock.Now() - change, __int128{n} * 1024, 48000), 48000) << n;
  }
}

TEST(FrameClock, StepsThatAreNotUsable) {
  CFrameClock clock;
  clock.Advance({1001, 30000});
  const int64_t now = clock.Now();
  for (const ClockStep step : {ClockStep{0, 30000}, ClockStep{-1001, 30000}, ClockStep{1001, 0}, ClockStep{}}) {
    EXPECT_FALSE(step.IsUsable());
    EXPECT_EQ(step.Duration(), kMissingTime);
    EXPECT_EQ(clock.After(step), now);
    clock.Advance(step);
    EXPECT_EQ(clock.Now(), now);
  }
  // Readings beyond 64 bits are missing rather than wrapped.
  clock.Advance({INT64_MAX, 1});
  EXPECT_EQ(clock.Now(), kMissingTime);
  EXPECT_EQ(ClockStep({INT64_MAX, 1}).Duration(), kMissingTime);
}

TEST(FrameClock, StartAtRestartsTheCount) {
  CFrameClock clock;
  for (int i = 0; i < 7; ++i) clock.Advance({1001, 30000});
  clock.StartAt(5000000);
  EXPECT_EQ(clock.Now(), 5000000);
  clock.Advance({1001, 30000});
  EXPECT_EQ(clock.Now(), 5333667);
  EXPECT_EQ(ClockStep({1024, 48000}).Duration(), 213333);
  EXPECT_EQ(ClockStep({2048, 48000}).Duration(), 426667);
}

}  // namespace
