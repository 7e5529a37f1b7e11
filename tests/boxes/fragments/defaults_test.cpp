// Moving shared run values into 'trun' and 'tfhd' defaults: what is dropped, what the 'tfhd'
// then holds, and that a reader of the written bytes still finds every sample's values.
#include <gtest/gtest.h>

#include <memory>

#include "boxes/fragments/fragment_flags.h"
#include "boxes/fragments/track_fragment_atom.h"
#include "boxes/fragments/track_fragment_header_atom.h"
#include "boxes/fragments/track_fragment_run_atom.h"
#include "test_support.h"

using namespace mp4box;
using namespace boxtest;

namespace {

// Short names keep the tables below readable. In the written bytes S is 02000000 and N is
// 01010000; rows that use plain 0 have neither.
constexpr uint32_t S = kSampleFlagsSync;
constexpr uint32_t N = kSampleFlagsNonSync;

using Samples = std::vector<TrackRunEntry>;

// A 'traf' of track 1 whose runs hold `runs`, finalized the way a fragment is before sizing.
std::unique_ptr<CTrackFragmentAtom> Finalized(const Tree& tree, const std::vector<Samples>& runs) {
  // Init comes first because the 'tfhd' is used on the next line. The fragment keeps the tree's
  // context, so the caller's tree must outlive the result.
  auto traf = std::make_unique<CTrackFragmentAtom>(&tree.context);
  EXPECT_EQ(traf->Init(), 0);
  traf->GetTrackFragmentHeader()->SetTrackID(1);
  for (const Samples& samples : runs) {
    CTrackFragmentRunAtom* run = nullptr;
    // The fragment hands out a pointer to the run and stays its owner; nothing is freed here.
    EXPECT_EQ(traf->AddTrackFragmentRun(&run), 0);
    for (const TrackRunEntry& e : samples) EXPECT_EQ(run->AddSample(e), 0);
  }
  // Runs once every run is filled, because the defaults in the one 'tfhd' are chosen across all of
  // them.
  EXPECT_EQ(traf->FillHeaderDefaults(), 0);
  return traf;
}

// The samples a reader finds in the written bytes of `traf`.
std::vector<TrackRunEntry> ReadBackSamples(const Tree& tree, CTrackFragmentAtom& traf) {
  // The samples are rebuilt from the written bytes alone, so a value dropped from a run without a
  // matching default comes back as 0 and the comparison fails.
  CTrackFragmentAtom read(&tree.context);
  EXPECT_EQ(ReadBox(Serialize(traf), read), 0);
  return ResolveSamples(read);
}

// One run and the flags expected after the pass. The values for duration, size and flags are
// compared only if `headerFlags` has the matching bit; elsewhere they are 0 as filler.
struct DefaultsCase {
  const char* name;
  Samples samples;
  uint32_t runFlags;     // after the pass
  uint32_t headerFlags;  // 'tfhd' flags after the pass
  uint32_t duration, size, flags;  // 'tfhd' defaults, where flagged
};

// A non-zero value shared by the whole run moves to the 'tfhd'; a shared 0 is just dropped, as
// readers assume 0. If only the first flags differ, they become first_sample_flags and the rest
// share the default. In the first row 3003 becomes the default duration, sizes 100, 200 and 300
// stay in the run, and flags S, N, N split into first S and default N. Composition offsets have no
// 'tfhd' default, so they go only when they are all 0.
const DefaultsCase kCases[] = {
    {"durations equal, first flags differ", {{3003, 100, S, 0}, {3003, 200, N, 0}, {3003, 300, N, 0}},
     kTrunDataOffset | kTrunSampleSize | kTrunFirstSampleFlags, kTfhdDefaultDuration | kTfhdDefaultFlags, 3003, 0, N},
    {"sizes equal, durations vary, audio flags 0", {{1024, 50, 0, 0}, {1023, 50, 0, 0}, {1024, 50, 0, 0}},
     kTrunDataOffset | kTrunSampleDuration, kTfhdDefaultSize, 0, 50, 0},
    {"flags all equal", {{3003, 100, S, 0}, {3003, 200, S, 0}}, kTrunDataOffset | kTrunSampleSize,
     kTfhdDefaultDuration | kTfhdDefaultFlags, 3003, 0, S},
    {"flags mixed", {{3003, 100, S, 0}, {3003, 200, N, 0}, {3003, 300, S, 0}},
     kTrunDataOffset | kTrunSampleSize | kTrunSampleFlags, kTfhdDefaultDuration, 3003, 0, 0},
    {"offsets all 0", {{3003, 100, N, 0}, {3003, 100, N, 0}}, kTrunDataOffset,
     kTfhdDefaultDuration | kTfhdDefaultSize | kTfhdDefaultFlags, 3003, 100, N},
    {"offsets all equal, not 0", {{3003, 100, N, 3003}, {3003, 100, N, 3003}},
     kTrunDataOffset | kTrunCompositionOffset, kTfhdDefaultDuration | kTfhdDefaultSize | kTfhdDefaultFlags, 3003,
     100, N},
    {"offsets varying", {{3003, 100, S, 6006}, {3003, 100, N, 0}, {3003, 100, N, 3003}},
     kTrunDataOffset | kTrunFirstSampleFlags | kTrunCompositionOffset,
     kTfhdDefaultDuration | kTfhdDefaultSize | kTfhdDefaultFlags, 3003, 100, N},
    {"first flags differ, the rest 0", {{1024, 10, S, 0}, {1024, 20, 0, 0}, {1024, 30, 0, 0}},
     kTrunDataOffset | kTrunSampleSize | kTrunFirstSampleFlags, kTfhdDefaultDuration, 1024, 0, 0},
    {"offsets negative and varying", {{3003, 100, S, uint32_t(-3003)}, {3003, 100, N, 0}, {3003, 100, N, 3003}},
     kTrunDataOffset | kTrunFirstSampleFlags | kTrunCompositionOffset,
     kTfhdDefaultDuration | kTfhdDefaultSize | kTfhdDefaultFlags, 3003, 100, N},
    {"offsets all equal, negative", {{3003, 100, N, uint32_t(-1001)}, {3003, 100, N, uint32_t(-1001)}},
     kTrunDataOffset | kTrunCompositionOffset, kTfhdDefaultDuration | kTfhdDefaultSize | kTfhdDefaultFlags, 3003,
     100, N},
    {"one sample", {{3003, 7, S, 0}}, kTrunDataOffset, kTfhdDefaultDuration | kTfhdDefaultSize | kTfhdDefaultFlags,
     3003, 7, S},
    {"durations all 0", {{0, 7, 0, 0}, {0, 8, 0, 0}}, kTrunDataOffset | kTrunSampleSize, 0, 0, 0, 0},
    {"empty run", {}, kTrunNewRunFlags, 0, 0, 0, 0},
};

class FragmentDefaults : public testing::TestWithParam<DefaultsCase> {};

// Checks the flags and defaults in memory first, then that the written fragment still gives a
// reader the original samples.
TEST_P(FragmentDefaults, DropsSharedValuesAndKeepsEverySample) {
  Tree tree;
  const DefaultsCase& c = GetParam();
  auto traf = Finalized(tree, {c.samples});
  const CTrackFragmentRunAtom* run = traf->GetTrackRun(0);
  const CTrackFragmentHeaderAtom* tfhd = traf->GetTrackFragmentHeader();
  EXPECT_EQ(run->GetFlags(), c.runFlags);
  EXPECT_EQ(tfhd->GetFlags(), c.headerFlags);
  if (c.headerFlags & kTfhdDefaultDuration) {
    EXPECT_EQ(tfhd->GetDefaultSampleDuration(), c.duration);
  }
  if (c.headerFlags & kTfhdDefaultSize) {
    EXPECT_EQ(tfhd->GetDefaultSampleSize(), c.size);
  }
  if (c.headerFlags & kTfhdDefaultFlags) {
    EXPECT_EQ(tfhd->GetDefaultSampleFlags(), c.flags);
  }
  // This holds whatever fields the pass picks. It also covers negative offsets, which are kept as
  // 32-bit patterns and must come back unchanged.
  EXPECT_EQ(ReadBackSamples(tree, *traf), c.samples);
}

INSTANTIATE_TEST_SUITE_P(Fragment, FragmentDefaults, testing::ValuesIn(kCases),
                         CaseName<DefaultsCase>);

TEST(FragmentDefaultsBytes, GroupOfPicturesTrackFragment) {
  Tree tree;
  auto traf = Finalized(tree, {{{3003, 100, S, 0}, {3003, 200, N, 0}, {3003, 300, N, 0}}});
  // Sizes add up as 8 + 24 + 36 = 68 = 0x44. 'tfhd' flags 0x28 are default duration and flags;
  // 'trun' flags 0x205 are data offset, first_sample_flags and sizes. The data offset is 0 because
  // nothing has set it.
  const std::string expected = Strip(
      "00000044 74726166"
      "  00000018 74666864 00000028 00000001 00000BBB 01010000"
      "  00000024 7472756E 00000205 00000003 00000000 02000000 00000064 000000C8 0000012C");
  EXPECT_EQ(Hex(Serialize(*traf)), expected);
  // A second pass over the same samples changes nothing.
  ASSERT_EQ(traf->FillHeaderDefaults(), 0);
  EXPECT_EQ(Hex(Serialize(*traf)), expected);
}

// Sync first, then non-sync: this run gives default flags N and writes S as its
// first_sample_flags.
const Samples kNtsc = {{3003, 10, S, 0}, {3003, 20, N, 0}};
const Samples kFilm = {{1001, 30, S, 0}, {1001, 40, N, 0}};
// Both samples are sync, so its shared flags S clash with a default of N taken from another run.
const Samples kIntra = {{3003, 10, S, 0}, {3003, 20, S, 0}};

// Several runs under one 'tfhd'. `runFlags` has one entry per run, in the same order.
struct RunsCase {
  const char* name;
  std::vector<Samples> runs;
  std::vector<uint32_t> runFlags;  // per run, after the pass
  uint32_t headerFlags;
};

// The first run with samples sets the default, and a later run writes its own values where they
// differ. With kNtsc then kFilm, 3003 goes to the 'tfhd' and the second run writes 1001 for each
// sample; its flags match the default, so it still needs only first_sample_flags.
const RunsCase kRunsCases[] = {
    {"different constant durations", {kNtsc, kFilm},
     {kTrunDataOffset | kTrunSampleSize | kTrunFirstSampleFlags,
      kTrunDataOffset | kTrunSampleSize | kTrunFirstSampleFlags | kTrunSampleDuration},
     kTfhdDefaultDuration | kTfhdDefaultFlags},
    {"different constant sizes", {{{1024, 50, 0, 0}, {1024, 50, 0, 0}}, {{1024, 60, 0, 0}, {1024, 60, 0, 0}}},
     {kTrunDataOffset, kTrunDataOffset | kTrunSampleSize}, kTfhdDefaultDuration | kTfhdDefaultSize},
    // The first run's shared 0 needs no 'tfhd' default; the other run's value cannot use it.
    {"a shared 0, then a shared non-zero", {{{0, 7, 0, 0}, {0, 8, 0, 0}}, {{3003, 7, 0, 0}, {3003, 8, 0, 0}}},
     {kTrunDataOffset | kTrunSampleSize, kTrunDataOffset | kTrunSampleSize | kTrunSampleDuration}, 0},
    // A run of sync samples between groups of pictures writes its flags; first_sample_flags
    // gives way to them.
    {"another run's sync flags", {kNtsc, kIntra, kNtsc},
     {kTrunDataOffset | kTrunSampleSize | kTrunFirstSampleFlags, kTrunDataOffset | kTrunSampleSize | kTrunSampleFlags,
      kTrunDataOffset | kTrunSampleSize | kTrunFirstSampleFlags},
     kTfhdDefaultDuration | kTfhdDefaultFlags},
    {"an empty run neither gives nor breaks a default", {{}, kNtsc},
     {kTrunNewRunFlags, kTrunDataOffset | kTrunSampleSize | kTrunFirstSampleFlags},
     kTfhdDefaultDuration | kTfhdDefaultFlags},
};

class FragmentDefaultsRuns : public testing::TestWithParam<RunsCase> {};

TEST_P(FragmentDefaultsRuns, RunsTheHeaderDefaultDoesNotCoverWriteTheirValues) {
  Tree tree;
  const RunsCase& c = GetParam();
  auto traf = Finalized(tree, c.runs);
  for (size_t r = 0; r < c.runs.size(); ++r) EXPECT_EQ(traf->GetTrackRun(r)->GetFlags(), c.runFlags[r]) << r;
  EXPECT_EQ(traf->GetTrackFragmentHeader()->GetFlags(), c.headerFlags);
  // The expected samples of all runs joined in run order, which is the order ResolveSamples walks
  // them.
  Samples all;
  for (const Samples& run : c.runs) all.insert(all.end(), run.begin(), run.end());
  EXPECT_EQ(ReadBackSamples(tree, *traf), all);
}

INSTANTIATE_TEST_SUITE_P(Fragment, FragmentDefaultsRuns, testing::ValuesIn(kRunsCases), CaseName<RunsCase>);

TEST(FragmentDefaultsRead, RunsReadWithoutEveryValueKeepTheirHeaderDefaults) {
  Tree tree;
  // Sizes per sample, durations from the 'tfhd': the pass must not move either.
  const std::vector<uint8_t> bytes = FromHex(
      "00000038 74726166"
      "  00000014 74666864 00000008 00000001 00000BBB"
      "  0000001C 7472756E 00000201 00000002 00000000 00000064 000000C8");
  CTrackFragmentAtom traf(&tree.context);
  ASSERT_EQ(ReadBox(bytes, traf), 0);
  // The run was read with sizes only, so its entries lack the duration of 3003 that the 'tfhd'
  // supplies. If the pass took the missing durations for a shared 0, it would lose that default.
  EXPECT_FALSE(traf.GetTrackRun(0)->HoldsSamples());
  ASSERT_EQ(traf.FillHeaderDefaults(), 0);
  EXPECT_EQ(Hex(Serialize(traf)), Hex(bytes));
}

TEST(FragmentDefaultsProfiles, Profiles9And10KeepRunsAsFilled) {
  for (uint32_t profile : {9u, 10u}) {
    Tree tree;
    // Must be set before Finalized, which runs the pass.
    tree.settings.compatibilityProfile = profile;
    const Samples samples = {{3003, 100, S, 0}, {3003, 100, N, 0}};
    auto traf = Finalized(tree, {samples});
    // These samples share duration and size, so the pass would normally drop both. Here the run
    // keeps the flags it was created with, the 'tfhd' gets no defaults, and each value is written
    // in the run.
    EXPECT_EQ(traf->GetTrackRun(0)->GetFlags(), kTrunNewRunFlags) << profile;
    EXPECT_EQ(traf->GetTrackFragmentHeader()->GetFlags(), 0u) << profile;
    EXPECT_EQ(ReadBackSamples(tree, *traf), samples);
  }
  // The profile is read from the tree's own settings, as they are when the pass runs.
  Tree tree;
  auto traf = Finalized(tree, {{{3003, 100, S, 0}, {3003, 100, N, 0}}});
  // The same samples under default settings, for contrast: duration, size and flags N move to the
  // 'tfhd', and only the data offset and the first sample's flags stay in the run.
  EXPECT_EQ(traf->GetTrackRun(0)->GetFlags(), kTrunDataOffset | kTrunFirstSampleFlags);
}

}  // namespace
