// Moving shared run values into 'trun' and 'tfhd' defaults: what is dropped, what the 'tfhd'
// then holds, and that a reader of the written bytes still finds every sample's values.
#include <gtest/gtest.h>

#include <memory>

#include "fragment_test_support.h"

using namespace mp4box;
using namespace boxtest;

namespace {

constexpr uint32_t S = kSampleFlagsSync;
constexpr uint32_t N = kSampleFlagsNonSync;

using Samples = std::vector<TrackRunEntry>;

// A 'traf' of track 1 whose runs hold `runs`, finalized the way a fragment is before sizing.
std::unique_ptr<CTrackFragmentAtom> Finalized(const Tree& tree, const std::vector<Samples>& runs) {
  auto traf = std::make_unique<CTrackFragmentAtom>(&tree.context);
  EXPECT_EQ(traf->Init(), 0);
  traf->GetTrackFragmentHeader()->SetTrackID(1);
  for (const Samples& samples : runs) {
    // The fragment hands back a pointer to a run it owns; it is used here for filling and not
    // released.
    CTrackFragmentRunAtom* run = nullptr;
    EXPECT_EQ(traf->AddTrackFragmentRun(&run), 0);
    for (const TrackRunEntry& e : samples) EXPECT_EQ(run->AddSample(e), 0);
  }
  // Runs last, once all runs are filled: the defaults are chosen by comparing samples across the
  // runs, and the flags of runs and header follow from that choice.
  EXPECT_EQ(traf->FillHeaderDefaults(), 0);
  return traf;
}

// The samples a reader finds in the written bytes of `traf`.
std::vector<TrackRunEntry> ReadBackSamples(const Tree& tree, CTrackFragmentAtom& traf) {
  // Reading into a fresh atom means that the values can come from nowhere but the written bytes
  // and the defaults in them.
  CTrackFragmentAtom read(&tree.context);
  EXPECT_EQ(ReadBox(Serialize(traf), read), 0);
  return ResolveSamples(read);
}

// A sample lists duration, size, flags and composition offset, in that order. The expected
// defaults are compared just where headerFlags announces them, so a 0 in an unflagged column is a
// filler.
struct DefaultsCase {
  const char* name;
  Samples samples;
  uint32_t runFlags;     // after the pass
  uint32_t headerFlags;  // 'tfhd' flags after the pass
  uint32_t duration, size, flags;  // 'tfhd' defaults, where flagged
};

// The rows show when a field leaves the run. A shared nonzero value moves to 'tfhd'; a shared 0 is
// dropped with no default at all, as with the audio flags. Flags S, N, N become default N plus a
// first-sample override, while S, N, S must stay per sample. Composition offsets have no 'tfhd'
// default, so they go when all are 0 and stay when all are 3003. A single sample gives its own
// flags as the default and needs no override.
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
    {"one sample", {{3003, 7, S, 0}}, kTrunDataOffset, kTfhdDefaultDuration | kTfhdDefaultSize | kTfhdDefaultFlags,
     3003, 7, S},
    {"durations all 0", {{0, 7, 0, 0}, {0, 8, 0, 0}}, kTrunDataOffset | kTrunSampleSize, 0, 0, 0, 0},
    {"empty run", {}, kTrunNewRunFlags, 0, 0, 0, 0},
};

class FragmentDefaults : public testing::TestWithParam<DefaultsCase> {};

TEST_P(FragmentDefaults, DropsSharedValuesAndKeepsEverySample) {
  Tree tree;
  const DefaultsCase& c = GetParam();
  auto traf = Finalized(tree, {c.samples});
  const CTrackFragmentRunAtom* run = traf->GetTrackRun(0);
  const CTrackFragmentHeaderAtom* tfhd = traf->GetTrackFragmentHeader();
  // Flags are compared whole, so a field kept without need fails just as one dropped wrongly.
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
  // The flag checks alone would miss a dropped value that nothing replaces; resolving the written
  // bytes back to the input samples catches it.
  EXPECT_EQ(ReadBackSamples(tree, *traf), c.samples);
}

// Turns each table row into a test of its own, named through CaseName.
INSTANTIATE_TEST_SUITE_P(Fragment, FragmentDefaults, testing::ValuesIn(kCases),
                         CaseName<DefaultsCase>);

TEST(FragmentDefaultsBytes, GroupOfPicturesTrackFragment) {
  Tree tree;
  auto traf = Finalized(tree, {{{3003, 100, S, 0}, {3003, 200, N, 0}, {3003, 300, N, 0}}});
  // The sizes add up as 8 + 24 + 36 = 68, or 0x44. In 'tfhd', 0x28 flags a default duration (0xBBB
  // is 3003) and default sample flags. In 'trun', 0x205 flags the data offset, the first sample's
  // flags and the sizes: 3 samples, offset 0, sync flags 02000000 for the first, then 100, 200 and
  // 300.
  const std::string expected = Strip(
      "00000044 74726166"
      "  00000018 74666864 00000028 00000001 00000BBB 01010000"
      "  00000024 7472756E 00000205 00000003 00000000 02000000 00000064 000000C8 0000012C");
  EXPECT_EQ(Hex(Serialize(*traf)), expected);
  // A second pass over the same samples changes nothing.
  ASSERT_EQ(traf->FillHeaderDefaults(), 0);
  // The second pass meets runs whose flags were already reduced, so it has to derive the same
  // result from the samples and not from what is still flagged.
  EXPECT_EQ(Hex(Serialize(*traf)), expected);
}

TEST(FragmentDefaultsRuns, RunsTheHeaderDefaultDoesNotCoverWriteTheirValues) {
  Tree tree;
  const Samples ntsc = {{3003, 10, S, 0}, {3003, 20, N, 0}};
  const Samples film = {{1001, 30, S, 0}, {1001, 40, N, 0}};
  auto differing = Finalized(tree, {ntsc, film});
  // There is one default per track fragment, and here it comes from the first run. The second
  // run's 1001 differs, so that run goes on writing its durations although they are equal among
  // themselves.
  EXPECT_EQ(differing->GetTrackFragmentHeader()->GetDefaultSampleDuration(), 3003u);
  EXPECT_FALSE(differing->GetTrackRun(0)->GetFlags() & kTrunSampleDuration);
  EXPECT_TRUE(differing->GetTrackRun(1)->GetFlags() & kTrunSampleDuration);
  // Samples are read back as one list over all runs, so the expectation is the runs joined in
  // order.
  Samples both = ntsc;
  both.insert(both.end(), film.begin(), film.end());
  EXPECT_EQ(ReadBackSamples(tree, *differing), both);

  // Another run's sync flags, and a run whose flags differ only from the first sample on.
  const Samples intra = {{3003, 10, S, 0}, {3003, 20, S, 0}};
  auto mixed = Finalized(tree, {ntsc, intra, ntsc});
  // The default is taken from the samples after the first, hence N although the fragment opens
  // with a sync sample.
  EXPECT_EQ(mixed->GetTrackFragmentHeader()->GetDefaultSampleFlags(), N);
  // The second sample of this run is sync too and differs from the default N. A first-sample
  // override would cover just one of the two, so flags are written per sample.
  EXPECT_TRUE(mixed->GetTrackRun(1)->GetFlags() & kTrunSampleFlags);
  EXPECT_FALSE(mixed->GetTrackRun(1)->GetFlags() & kTrunFirstSampleFlags);
  // The third run fits the default again from its second sample on: one differing run does not
  // cost the others their saving.
  EXPECT_FALSE(mixed->GetTrackRun(2)->GetFlags() & kTrunSampleFlags);
  Samples all = ntsc;
  all.insert(all.end(), intra.begin(), intra.end());
  all.insert(all.end(), ntsc.begin(), ntsc.end());
  EXPECT_EQ(ReadBackSamples(tree, *mixed), all);

  // An empty run neither gives nor breaks a default.
  auto withEmpty = Finalized(tree, {{}, ntsc});
  // The empty run comes first, yet the default is found in the run behind it.
  EXPECT_EQ(withEmpty->GetTrackFragmentHeader()->GetDefaultSampleDuration(), 3003u);
  EXPECT_EQ(ReadBackSamples(tree, *withEmpty), ntsc);
}

TEST(FragmentDefaultsProfiles, Profiles9And10KeepRunsAsFilled) {
  for (uint32_t profile : {9u, 10u}) {
    Tree tree;
    // Must be set before Finalized, which runs the pass that looks at the profile.
    tree.settings.compatibilityProfile = profile;
    const Samples samples = {{3003, 100, S, 0}, {3003, 100, N, 0}};
    auto traf = Finalized(tree, {samples});
    // Duration and size are shared here and would move to 'tfhd' otherwise; under these profiles
    // the run keeps the flags it was created with and the header gets no defaults.
    EXPECT_EQ(traf->GetTrackRun(0)->GetFlags(), kTrunNewRunFlags) << profile;
    EXPECT_EQ(traf->GetTrackFragmentHeader()->GetFlags(), 0u) << profile;
    EXPECT_EQ(ReadBackSamples(tree, *traf), samples);
  }
  // The profile is read from the tree's own settings, as they are when the pass runs.
  Tree tree;
  // This tree leaves the profile at zero, and the same samples are reduced again: nothing carries
  // over from the trees with profiles 9 and 10.
  auto traf = Finalized(tree, {{{3003, 100, S, 0}, {3003, 100, N, 0}}});
  EXPECT_EQ(traf->GetTrackRun(0)->GetFlags(), kTrunDataOffset | kTrunFirstSampleFlags);
}

}  // namespace
