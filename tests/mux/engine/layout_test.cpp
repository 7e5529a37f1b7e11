// Layout decisions of finishing: movie timescale and header version, 32-bit box limits,
// chunk offset width, chunks behind a movie box in front, composition offsets; and the 27 MHz
// time conversion of intake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mux/engine/layout.h"
#include "mux/engine/times.h"
#include "tests/boxes/movie/movie_fixture.h"

namespace {

using mp4mux::ChooseMovieTimescale;

// The second argument says whether the movie header is already version 1. Without it the choice
// goes by ticks: 13.25 h is 47,700 s, or 4,293,000,000 ticks at 90,000, just under 2^32. 14 h
// gives 4,536,000,000, so the timescale drops to 600, where the duration needs only 30,240,000.
// 3000 h is 6,480,000,000 ticks even at 600, so the header becomes version 1 and 90,000 comes
// back.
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

// The duration is rounded up so that the movie does not end before its last sample: 1.00001 s at
// 600 is 600.006 ticks and becomes 601. A whole product stays as it is, and a negative length
// counts as empty.
TEST(EngineLayout, MovieDurationRoundsUp) {
  EXPECT_EQ(mp4mux::MovieDuration(4.0, 90000), 360000u);
  EXPECT_EQ(mp4mux::MovieDuration(1.00001, 600), 601u);
  EXPECT_EQ(mp4mux::MovieDuration(0, 600), 0u);
  EXPECT_EQ(mp4mux::MovieDuration(-1, 600), 0u);
}

// With the 8-byte header of a plain box added, 0xFFFFFFF7 gives 0xFFFFFFFF, the largest value a
// 32-bit size field holds. One byte more would wrap to 0.
TEST(EngineLayout, SmallBoxLimit) {
  EXPECT_TRUE(mp4mux::FitsSmallBox(0xFFFFFFF7u));
  EXPECT_FALSE(mp4mux::FitsSmallBox(0xFFFFFFF8u));
}

// A finished movie of a video track (1) and a sound track (2) with three chunks each, the
// last at `last[track - 1]` and the others 1000 and 2000 bytes before it.
struct TwoTrackMovie : boxtest::MovieFixture {
  TwoTrackMovie(uint64_t video_last, uint64_t sound_last) : last{video_last, sound_last} {
    // The constructor cannot return a status, so it stops at the first failure and leaves the
    // result in status, which a test has to check before it uses the movie.
    if (!AddVideo(1, 25) || !AddSound(2, 48000)) return;
    for (uint32_t n = 1; n <= 3; ++n) {
      for (uint32_t track = 1; track <= 2; ++track) {
        const uint64_t offset = Offset(track, n - 1);
        status = movie->AddSample(track, n, offset, offset, 10, 0.04, true, 1, mp4box::kNotPcm);
        if (status < 0) return;
      }
    }
    for (uint32_t track = 1; track <= 2; ++track) {
      if ((status = movie->SetTrackSampleFlags(track, true, true)) < 0) return;
    }
    status = movie->FinishTracks();
  }
  // The chunk index counts from 0 and must not exceed 2, because the subtraction is unsigned. With
  // a last offset of 10000 the chunks lie at 8000, 9000 and 10000.
  uint64_t Offset(uint32_t track, uint32_t chunk) const { return last[track - 1] - 1000 * (2 - chunk); }
  mp4box::CMP4ChunkOffsetAtom& ChunkOffsets(uint32_t track) {
    return *movie->GetTrack(track, false)->GetSampleTable()->GetChunkOffset();
  }
  uint64_t last[2];
};

// Moving the chunks behind the movie box raises their offsets by its size, but an offset that
// reaches the limit widens its table, which makes the box larger and moves the chunks again. The
// rows place the last chunks right at that edge, so a single pass over the tracks would leave some
// of them wrong.
TEST(EngineLayout, ChunksMoveBehindMovieUntilItsSizeHolds) {
  constexpr uint64_t kHeader = 16;
  constexpr uint64_t kLimit = 0xFFFFFFFFu;  // the first offset that needs 'co64'
  constexpr uint64_t kWide = 3 * 4;         // growth of one table of three chunks
  // Offsets this small keep both tables narrow, which gives the base size that the rows are
  // computed from.
  TwoTrackMovie measured(10000, 20000);
  ASSERT_EQ(measured.status, 0);
  ASSERT_EQ(measured.movie->CalculateSize(), 0);
  const uint64_t narrow = measured.movie->GetSize();  // both tables 32-bit
  const uint64_t front = narrow + kHeader;            // what the chunks first move by

  // In the second row video lands exactly on the limit and grows by 12 bytes, and sound, 13 bytes
  // lower, ends at the limit less 1 and stays narrow. In the third row sound first lands at the
  // limit less 1 and fits, then the 12 bytes of video push it over, so both tables grow.
  const struct {
    const char* name;
    uint64_t video_last, sound_last;
    bool video_wide, sound_wide;
  } cases[] = {
      {"both stay below the limit", kLimit - front - 1, kLimit - front - 2, false, false},
      {"video crosses through the move", kLimit - front, kLimit - front - kWide - 1, true, false},
      {"sound crosses through the video's growth", kLimit - front, kLimit - front - 1, true, true},
      {"offsets past 32 bits before the move", (1ull << 32) + 5000, (1ull << 32) + 4000, true, true},
      {"offsets at 16 GiB", 4 * (1ull << 32), 4 * (1ull << 32) - 7, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwoTrackMovie f(c.video_last, c.sound_last);
    ASSERT_EQ(f.status, 0);
    ASSERT_EQ(mp4mux::MoveChunksBehindMovie(*f.movie, std::max(c.video_last, c.sound_last), kHeader), 0);
    EXPECT_EQ(f.ChunkOffsets(1).HasLargeOffsets(), c.video_wide);
    EXPECT_EQ(f.ChunkOffsets(2).HasLargeOffsets(), c.sound_wide);
    // The two flags add up as 0, 1 or 2, so the box grows by 0, 12 or 24 bytes.
    const uint64_t size = narrow + kWide * (c.video_wide + c.sound_wide);
    ASSERT_EQ(f.movie->CalculateSize(), 0);
    EXPECT_EQ(f.movie->GetSize(), size);
    for (uint32_t track = 1; track <= 2; ++track) {
      for (uint32_t chunk = 0; chunk < 3; ++chunk) {
        EXPECT_EQ(f.ChunkOffsets(track).GetOffset(chunk), f.Offset(track, chunk) + size + kHeader)
            << "track " << track << " chunk " << chunk;
      }
    }
    int32_t status = 0;
    // The bytes really written must match the computed size, since the chunk offsets were moved by
    // that size.
    EXPECT_EQ(boxtest::Serialize(*f.movie, &status).size(), size);
    EXPECT_EQ(status, 0);
  }
}

// The result is true when there are no samples or their offsets are equal. Otherwise the offsets
// are shifted so that the lowest becomes 0: here 800,000 is added to each, and -800,000, 400,000
// and 0 become 0, 1,200,000 and 800,000.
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

// One unit is 100 ns, so the result is ticks × 10 / 27, cut toward zero: 26 ticks give 260 / 27 =
// 9, and -1 gives 0. Near the top of the range the product would overflow, so the expected value
// takes quotient and remainder by 27 apart. INT64_MAX itself passes through unchanged.
TEST(EngineIntake, Times27MHz) {
  const struct {
    int64_t ticks, units;
  } cases[] = {{2700000, 1000000}, {1, 0}, {-2700000, -1000000}, {-1, 0}, {26, 9}, {27, 10},
               {INT64_MAX - 1, (INT64_MAX - 1) / 27 * 10 + (INT64_MAX - 1) % 27 * 10 / 27},
               {INT64_MAX, INT64_MAX}};
  for (const auto& c : cases) EXPECT_EQ(mp4mux::TimeFrom27MHz(c.ticks), c.units) << c.ticks;
}

}  // namespace
