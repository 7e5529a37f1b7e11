// Layout decisions of finishing: movie timescale and header version, 32-bit box limits,
// chunk offset width, composition offsets; and the 27 MHz time conversion of intake.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mux/engine/layout.h"
#include "mux/engine/times.h"

namespace {

using mp4mux::ChooseMovieTimescale;

TEST(EngineLayout, MovieTimescale) {
  const struct {
    double hours;
    uint32_t timescale;
    bool version1;
  } cases[] = {
      {3, 90000, false},      // 3 h × 90,000 fits 32 bits
      {13.25, 90000, false},  // just below the limit
      {14, 600, false},
      {3000, 90000, true},
  };
  for (const auto& c : cases) {
    const auto chosen = ChooseMovieTimescale(90000, false, c.hours * 3600);
    EXPECT_EQ(chosen.timescale, c.timescale) << c.hours << " h";
    EXPECT_EQ(chosen.version1, c.version1) << c.hours << " h";
  }
  EXPECT_EQ(ChooseMovieTimescale(90000, true, 14 * 3600.0).timescale, 90000u) << "a version 1 header keeps it";
}

TEST(EngineLayout, MovieDurationRoundsUp) {
  EXPECT_EQ(mp4mux::MovieDuration(4.0, 90000), 360000u);
  EXPECT_EQ(mp4mux::MovieDuration(1.00001, 600), 601u);
  EXPECT_EQ(mp4mux::MovieDuration(0, 600), 0u);
  EXPECT_EQ(mp4mux::MovieDuration(-1, 600), 0u);
}

TEST(EngineLayout, SmallBoxLimit) {
  EXPECT_TRUE(mp4mux::FitsSmallBox(0xFFFFFFF7u));
  EXPECT_FALSE(mp4mux::FitsSmallBox(0xFFFFFFF8u));
}

TEST(EngineLayout, CompositionRuns) {
  std::vector<mp4box::MP4CompositionSample> none;
  EXPECT_TRUE(mp4mux::NormaliseCompositionRuns(none));
  std::vector<mp4box::MP4CompositionSample> equal = {{400000, 5, 0}, {400000, 5, 0}};
  EXPECT_TRUE(mp4mux::NormaliseCompositionRuns(equal));
  std::vector<mp4box::MP4CompositionSample> reordered = {{400000, -800000, 0}, {400000, 400000, 0}, {400000, 0, 0}};
  EXPECT_FALSE(mp4mux::NormaliseCompositionRuns(reordered));
  EXPECT_EQ(reordered[0].compositionOffset, 0);
  EXPECT_EQ(reordered[1].compositionOffset, 1200000);
  EXPECT_EQ(reordered[2].compositionOffset, 800000);
}

TEST(EngineIntake, Times27MHz) {
  const struct {
    int64_t ticks, units;
  } cases[] = {{2700000, 1000000}, {1, 0}, {-2700000, -1000000}, {-1, 0}, {26, 9}, {27, 10},
               {INT64_MAX - 1, (INT64_MAX - 1) / 27 * 10 + (INT64_MAX - 1) % 27 * 10 / 27},
               {INT64_MAX, INT64_MAX}};
  for (const auto& c : cases) EXPECT_EQ(mp4mux::TimeFrom27MHz(c.ticks), c.units) << c.ticks;
}

}  // namespace
