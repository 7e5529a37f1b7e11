/*
 * Drives the movie tree through its public calls and checks the child boxes, sample tables or
 * serialized bytes that result. Tests work on fixtures of their own and change the tree's settings
 * before a track is made, since the settings decide which children and timescales it gets. Samples
 * then go into the track's sample table, and the finishing calls follow in order: sample flags,
 * FinishTracks, then start edits or the sizes and offset shifts that need finished tables. Many
 * tests loop over rows of inputs and expected values, so a new case is usually one more row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "boxes/core/box_time.h"
#include "boxes/movie/display_size.h"
#include "boxes/movie/free_space_atom.h"
#include "movie_fixture.h"
#include "support/alloc_fail.h"

using namespace mp4box;
using namespace boxtest;

namespace {

// Lists the child types in tree order, so comparing the result checks the order of the children as
// well as their presence.
std::vector<std::string> ChildTypes(const CMP4BaseContainerAtom& box) {
  std::vector<std::string> types;
  for (size_t i = 0; i < box.GetChildCount(); ++i) {
    // Four characters of the type and the terminating zero that the conversion to std::string
    // needs.
    char text[5];
    CMP4BaseAtom::TypeToText(box.GetChild(i)->GetType(), text);
    types.push_back(text);
  }
  return types;
}

using Types = std::vector<std::string>;

}  // namespace

// The track's children depend on both the mode and the fragmented setting: in MP4 mode, fragmented
// adds 'ctts' between 'stts' and 'stsc' and changes nothing else in the lists. The order inside
// each list is part of the expectation.
TEST(MovieTree, DefaultChildrenPerMode) {
  struct Row {
    Mode mode;
    bool fragmented;
    Types trak, minf, stbl;
  };
  const Row rows[] = {
      {Mode::kMp4, false, {"tkhd", "mdia"}, {"vmhd", "dinf", "stbl"}, {"stsd", "stts", "stsc", "stsz", "stco"}},
      {Mode::kQuickTime, false, {"tkhd", "edts", "mdia"}, {"vmhd", "hdlr", "dinf", "stbl"},
       {"stsd", "stts", "stss", "sdtp", "stsc", "stsz", "stco"}},
      {Mode::kMp4, true, {"tkhd", "mdia"}, {"vmhd", "dinf", "stbl"}, {"stsd", "stts", "ctts", "stsc", "stsz", "stco"}},
      {Mode::kFlash, true, {"tkhd", "edts", "mdia"}, {"vmhd", "dinf", "stbl"},
       {"stsd", "stts", "stss", "sdtp", "ctts", "stsc", "stsz", "stco"}},
      {Mode::kPsp, false, {"tkhd", "edts", "mdia"}, {"vmhd", "dinf", "stbl"}, {"stsd", "stts", "stsc", "stsz", "stco"}},
  };
  for (const Row& row : rows) {
    MovieFixture f(row.mode);
    // Must be set before GetTrack, which builds the track's children from the settings as they are
    // at that moment.
    f.tree->settings.fragmented = row.fragmented;
    CMP4TrackAtom* track = f.movie->GetTrack(1, true);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(ChildTypes(*f.movie), (Types{"mvhd", "trak"}));
    EXPECT_EQ(ChildTypes(*track), row.trak);
    EXPECT_EQ(ChildTypes(*track->GetMedia()), (Types{"mdhd", "hdlr", "minf"}));
    EXPECT_EQ(ChildTypes(*track->GetMediaInformation()), row.minf);
    EXPECT_EQ(ChildTypes(*track->GetSampleTable()), row.stbl);
    // Version 1 of 'tkhd' stores its times and duration in 64 bits; fragmented trees use it from
    // the start.
    EXPECT_EQ(track->GetTrackHeader()->GetVersion(), row.fragmented ? 1 : 0);
  }
}

// Track 2 is requested first, yet track 1 must end up directly behind 'mvhd'. Iteration follows
// child order, so it returns 1 and then 2.
TEST(MovieTree, SonyPcmKeepsTrackOneFirst) {
  MovieFixture f(Mode::kSonyPcm);
  f.movie->GetTrack(2, true);
  f.movie->GetTrack(1, true);
  ASSERT_EQ(ChildTypes(*f.movie), (Types{"mvhd", "trak", "trak"}));
  EXPECT_EQ(static_cast<CMP4TrackAtom*>(f.movie->GetChild(1))->GetTrackID(), 1);
  EXPECT_EQ(f.movie->GetFirstTrack()->GetTrackID(), 1);
  EXPECT_EQ(f.movie->GetNextTrack()->GetTrackID(), 2);
  // The end is reported once as null, which also rewinds the iteration; a loop that runs to null
  // can therefore be repeated without calling GetFirstTrack.
  EXPECT_EQ(f.movie->GetNextTrack(), nullptr);
  EXPECT_EQ(f.movie->GetNextTrack()->GetTrackID(), 1);  // starts again
}

TEST(MovieTree, GetTrackCreatesOnceAndUpdatesNextId) {
  MovieFixture f;
  // With no track in the movie there is no highest id to count from, and the call reports this as
  // kNothingToDo.
  EXPECT_EQ(f.movie->UpdateNextTrackID(), kNothingToDo);
  ASSERT_EQ(f.movie->AddObjectDescriptor(), 0);
  CMP4TrackAtom* track = f.movie->GetTrack(5, true);
  ASSERT_NE(track, nullptr);
  // The next id is one above the highest track id, not the track count plus one: a single track
  // with id 5 gives 6.
  EXPECT_EQ(f.movie->GetMovieHeader()->GetNextTrackID(), 6u);
  // Asking again with the create flag returns the existing track, so the count stays at 1 and
  // pointers held by callers remain the right ones.
  EXPECT_EQ(f.movie->GetTrack(5, true), track);
  EXPECT_EQ(f.movie->GetTrackCount(), 1u);
  EXPECT_EQ(f.movie->GetTrack(6, false), nullptr);
}

// The second argument chooses what is built: 'odsm' gets an 'nmhd' media header and a handler,
// 'gmhd' gets a header of its own type, and an unknown type gets a track whose handler type reads
// as 0.
TEST(MovieTree, NullMediaHeaders) {
  MovieFixture f;
  ASSERT_EQ(f.movie->AddNullMediaHeader(3, FourCC("odsm")), 0);
  CMP4TrackAtom* od = f.movie->GetTrack(3, false);
  ASSERT_NE(od, nullptr);
  EXPECT_EQ(od->GetTrackHeader()->GetVersion(), 1);
  EXPECT_EQ(od->GetMediaInformation()->GetHeader()->GetType(), FourCC("nmhd"));
  EXPECT_EQ(od->GetHandlerType(), int32_t(FourCC("odsm")));
  EXPECT_EQ(f.movie->FindTrackByHandler(FourCC("odsm")), od);
  ASSERT_EQ(f.movie->AddNullMediaHeader(7, FourCC("gmhd")), 0);
  EXPECT_EQ(f.movie->GetTrack(7, false)->GetMediaInformation()->GetHeader()->GetType(), FourCC("gmhd"));
  ASSERT_EQ(f.movie->AddNullMediaHeader(5, FourCC("abcd")), 0);  // only the track itself
  EXPECT_EQ(f.movie->GetTrack(5, false)->GetHandlerType(), 0);
  // Tracks were added as 3, 7 and 5. The highest id counts and not the latest, so the result is 7
  // + 1 = 8.
  EXPECT_EQ(f.movie->GetMovieHeader()->GetNextTrackID(), 8u);
  EXPECT_EQ(f.movie->FindTrackByHandler(FourCC("vide")), nullptr);
}

// A track can be set up when either its handler type or its codec leads to a known media group.
// With 'data' and 'xxxx' neither does, and the setup reports kNothingToDo.
TEST(MovieTree, SetupTrackNeedsAHandler) {
  MovieFixture f;
  auto entry = VideoEntry(FourCC("raw "), 16, 16, 25);
  EXPECT_NE(f.AddTrack(1, FourCC("vide"), FourCC("raw "), entry), nullptr);
  EXPECT_EQ(f.status, 0);  // the handler type names the group
  EXPECT_EQ(f.movie->GetTrack(1, false)->GetHandlerType(), int32_t(FourCC("vide")));
  f.AddTrack(2, FourCC("data"), FourCC("xxxx"), entry);
  EXPECT_EQ(f.status, kNothingToDo);
  // Here the codec alone is given, with 0 as the second argument, and it must be enough to find a
  // handler type.
  for (uint32_t codec : {FourCC("mjpg"), FourCC("lpcm")}) {
    Tree tree;
    CMP4HandlerReferenceAtom hdlr(&tree.context);
    ASSERT_EQ(hdlr.SetHandlerForType(codec, 0), 0);
    EXPECT_NE(hdlr.GetHandlerType(), 0u);
  }
}

// A configured video rate overrides the one in the stream record: 24000/1001 replaces 90000 both
// as media timescale and as the entry's rate. Only the numerator becomes the timescale, so one
// frame lasts 1001 ticks. Sound keeps its sampling rate of 48000.
TEST(MovieTree, SetupTrackTimescalesAndVolume) {
  MovieFixture f;
  f.tree->settings.videoRateNumerator = 24000;
  f.tree->settings.videoRateDenominator = 1001;
  f.AddVideo(1, 90000);
  f.AddSound(2, 48000);
  CMP4TrackAtom* video = f.movie->GetTrack(1, false);
  CMP4TrackAtom* sound = f.movie->GetTrack(2, false);
  EXPECT_EQ(video->GetMediaTimescale(), 24000u);
  EXPECT_EQ(video->GetSampleEntry(1)->rate, 24000.0f);
  EXPECT_EQ(sound->GetMediaTimescale(), 48000u);
  // 7 is the sum of the three 'tkhd' flags enabled (1), in movie (2) and in preview (4).
  EXPECT_EQ(sound->GetTrackHeader()->GetFlags(), 7u);

  // Fragmented sound is timed in units of 100 ns, 10000000 to the second, instead of by its
  // sampling rate. Profile 9 is the exception and keeps 48000.
  for (uint32_t profile : {0u, 9u}) {
    MovieFixture fragmented;
    fragmented.tree->settings.fragmented = 1;
    fragmented.tree->settings.compatibilityProfile = profile;
    fragmented.AddSound(1, 48000);
    EXPECT_EQ(fragmented.movie->GetTrack(1, false)->GetMediaTimescale(), profile == 9 ? 48000u : 10000000u);
  }
}

TEST(MovieTree, SetupTrackGivesTheAvcConfigurationItsRate) {
  // Installs an AVC configuration whose rate value came from the stream headers (25000).
  class AvcBuilder : public IMP4SampleEntryBuilder {
   public:
    // Called during track setup in place of the default entry building. The configuration is
    // filled completely and then moved into the description, which owns the AVC box from there on;
    // the sample entry is added last.
    int32_t BuildSampleEntry(CMP4SampleDescriptionAtom& description, const MP4TrackSetup& setup) override {
      CMP4SampleDescriptionAtom::Configuration configuration;
      configuration.mediaKind = setup.handlerType;
      configuration.entryType = FourCC("avc1");
      configuration.avcC.reset(new CH264SpecificBoxAtom(description.Context()));
      configuration.avcC->SetRate(25000);
      description.SwapConfiguration(std::move(configuration));
      return description.AddEntry(VideoEntry(FourCC("avc1"), 320, 240, 25000));
    }
  };
  struct Row {
    double inputVideoTimescale;
    uint32_t numerator, denominator;
    uint32_t rate, mediaTimescale;
  };
  // The AVC rate is taken from the configured numerator first, then from a positive input
  // timescale, then from the stream's 25000. So 50000.9 is cut to 50000, -3.0 is ignored, and
  // 50000.0 loses against 24000/1001. The media timescale ignores the input timescale: in the
  // second row it stays 25000 while the AVC rate becomes 50000.
  const Row rows[] = {
      {0.0, 0, 0, 25000, 25000},       {50000.9, 0, 0, 50000, 25000},  {-3.0, 0, 0, 25000, 25000},
      {50000.0, 24000, 1001, 24000, 24000}, {0.0, 30000, 1001, 30000, 30000},
  };
  for (const Row& row : rows) {
    MovieFixture f;
    AvcBuilder builder;
    // The context is given only the address of this local object, so the builder has to live until
    // AddTrack has returned.
    f.tree->context.sampleEntryBuilder = &builder;
    f.tree->settings.inputVideoTimescale = row.inputVideoTimescale;
    f.tree->settings.videoRateNumerator = row.numerator;
    f.tree->settings.videoRateDenominator = row.denominator;
    f.AddTrack(1, FourCC("vide"), FourCC("h264"), VideoEntry(FourCC("avc1"), 320, 240, 25000));
    ASSERT_EQ(f.status, 0);
    CMP4TrackAtom* track = f.movie->GetTrack(1, false);
    EXPECT_EQ(track->GetSampleDescription()->GetAvcConfig()->GetRate(), row.rate) << row.inputVideoTimescale;
    EXPECT_EQ(track->GetMediaTimescale(), row.mediaTimescale);
  }
}

// The track header's width is the display width, which differs from the coded width when pixels
// are not square. For the PAL picture the display aspect decides: 576 lines * 16 / 9 = 1024.
TEST(MovieTree, DisplaySize) {
  MovieFixture f;
  auto pal = VideoEntry(FourCC("avc1"), 720, 576, 25);
  MP4TrackSetup setup;
  setup.trackId = 1;
  setup.handlerType = FourCC("vide");
  setup.codec = FourCC("h264");
  setup.displayAspectNumerator = 16;
  setup.displayAspectDenominator = 9;
  setup.streamRecord = &pal;
  ASSERT_EQ(f.movie->SetupTrack(setup), 0);
  EXPECT_EQ(f.movie->GetTrack(1, false)->GetTrackHeader()->GetWidth(), 1024u);

  // Aspect ratio code 14 means 4:3 pixels in H.264, so 1440 coded columns are shown as 1440 * 4 /
  // 3 = 1920. In this profile that is applied at 23.976 frames per second but not at 59.94, where
  // the coded width is kept.
  auto anamorphic = VideoEntry(FourCC("avc1"), 1440, 1080, 24000);
  anamorphic.aspectRatioIdc = 14;
  for (double rate : {24000.0 / 1001.0, 60000.0 / 1001.0}) {
    MovieFixture dece;
    dece.tree->settings.compatibilityProfile = 10;
    MP4TrackSetup hd;
    hd.trackId = 1;
    hd.handlerType = FourCC("vide");
    hd.codec = FourCC("h264");
    hd.rate = rate;
    hd.streamRecord = &anamorphic;
    ASSERT_EQ(dece.movie->SetupTrack(hd), 0);
    EXPECT_EQ(dece.movie->GetTrack(1, false)->GetTrackHeader()->GetWidth(), rate < 30 ? 1920u : 1440u);
  }

  // Code 255 says that the pixel aspect is given explicitly by the two spacings: 704 * 40 / 33 =
  // 853.3, which is cut to 853.
  auto square = VideoEntry(FourCC("avc1"), 704, 480, 30000);
  square.aspectRatioIdc = 255;
  square.hSpacing = 40;
  square.vSpacing = 33;
  MovieFixture pixel;
  pixel.AddTrack(1, FourCC("vide"), FourCC("h264"), square);
  EXPECT_EQ(pixel.movie->GetTrack(1, false)->GetTrackHeader()->GetWidth(), 853u);
}

// The classes tolerate small differences: 29.97 and 30000/1001 = 29.97003 both give class 1. The
// tolerance must stay narrow enough that 24.0 does not fall into the class of 23.976; it has no
// class and gives -1, as does NaN.
TEST(DisplayRules, RateClassesAndTable) {
  struct Row {
    double rate;
    int32_t rateClass;
  };
  for (Row row : {Row{23.976, 0}, Row{29.97, 1}, Row{59.94, 2}, Row{25.0, 3}, Row{50.0, 4}, Row{24.0, -1},
                  Row{std::nan(""), -1}, Row{30000.0 / 1001.0, 1}}) {
    EXPECT_EQ(GetFrameRateClass(row.rate), row.rateClass) << row.rate;
  }
  uint32_t w = 0, h = 0;
  // The same 704x576 picture with the same fourth argument becomes 640x480 or keeps its width,
  // depending on the third argument alone.
  GetDisplaySize(704, 576, 3, 2, &w, &h);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);
  GetDisplaySize(704, 576, 1, 2, &w, &h);
  EXPECT_EQ(w, 704u);
  // With -1, the value GetFrameRateClass returns for a rate without a class, the coded width is
  // kept.
  GetDisplaySize(320, 360, -1, 15, &w, &h);
  EXPECT_EQ(w, 320u);
}

TEST(TimeConversion, TimescaleFromFrameRate) {
  mp4_box_settings mp4 = MakeSettings();
  mp4_box_settings qt = MakeSettings(Mode::kQuickTime);
  struct Row {
    double rate;
    uint32_t timeScale, unitsInTick;
    bool quickTime;
    uint32_t expected;
  };
  // An explicit timescale serves rates that are not recognised, such as 7.0 with 7000. In
  // QuickTime mode, 500000 with 1001 units gives 249750, which equals 500000 * 1000 / 1001 / 2
  // rounded down; with 0 units the timescale is used undivided. Zero, negative, infinite, huge and
  // NaN rates end at 90000 unless a timescale was given, as NaN with 12345 shows.
  const Row rows[] = {
      {29.97, 0, 0, false, 30000}, {23.976, 0, 0, false, 24000}, {12.0, 0, 0, false, 24000},
      {59.94, 0, 0, false, 60000}, {10.0, 0, 0, false, 10},      {25.0, 0, 0, false, 25000},
      {2997.0, 0, 0, false, 30000}, {59940.0, 0, 0, false, 60000}, {7.0, 7000, 0, false, 7000},
      {7.0, 500000, 1001, true, 249750}, {7.0, 500000, 0, true, 500000}, {0.0, 0, 0, false, 90000},
      {std::nan(""), 0, 0, false, 90000}, {std::nan(""), 12345, 0, false, 12345}, {1e300, 0, 0, false, 90000},
      {-5.0, 0, 0, false, 90000}, {std::numeric_limits<double>::infinity(), 0, 0, false, 90000},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(TimescaleFromFrameRate(row.rate, row.quickTime ? qt : mp4, row.timeScale, row.unitsInTick), row.expected)
        << row.rate << " " << row.timeScale;
  }
}

TEST(SampleIntake, DurationsCarryTheirRoundingError) {
  struct Row {
    double duration;
    uint32_t timescale;
    std::vector<uint32_t> deltas;
  };
  const Row rows[] = {
      {1001.0 / 30000, 1000, {33, 34, 33, 33, 34, 33, 34, 33, 33, 34}},
      {1.0 / 3, 1000, {333, 334, 333, 333, 334, 333}},
      {1001.0 / 30000, 90000, {3003, 3003, 3003, 3003}},
      {1.0 / 25, 90000, {3600, 3600, 3600}},
  };
  for (const Row& row : rows) {
    MovieFixture f;
    auto* table = f.AddVideo(1, row.timescale);
    for (uint32_t n = 1; n <= row.deltas.size(); ++n) {
      ASSERT_EQ(table->AddSample(n, 10 * n, 0, 10, row.duration, 0, false, kNotPcm), 0);
    }
    std::vector<uint32_t> deltas;
    CMP4TimeToSampleAtom* stts = table->GetTimeToSample();
    // The latest run of equal deltas is still open while samples arrive. It must be closed before
    // the entries are counted, or the last samples would be missing from the list.
    ASSERT_EQ(stts->CloseRun(), 0);
    for (uint32_t run = 1; run <= stts->GetEntryCount(); ++run) {
      uint32_t count = 0;
      const uint32_t delta = stts->GetSampleDelta(run, &count);
      // Turns a run of `count` equal deltas back into one value per sample, so the rows can state
      // plain sequences.
      deltas.insert(deltas.end(), count, delta);
    }
    EXPECT_EQ(deltas, row.deltas);
    ExpectConsistentTables(*table);
  }
}

TEST(SampleIntake, RejectsValuesThatDoNotFit) {
  MovieFixture f;
  auto* table = f.AddVideo(1, 90000);
  EXPECT_EQ(table->AddSample(1, 0, 0, 10, std::nan(""), 0, false, kNotPcm), kInvalid);
  EXPECT_EQ(table->AddSample(1, 0, 0, 10, -0.04, 0, false, kNotPcm), kInvalid);
  EXPECT_EQ(table->AddSample(1, 0, 0, 10, 1e6, 0, false, kNotPcm), kInvalid);  // 9e10 ticks
  EXPECT_EQ(table->AddSample(1, 0, 0, 10, 0.04, 0, false, 0), kInvalid);      // PCM frame size 0
  // A refused sample leaves no trace in the tables, which is why the calls above can all use
  // sample number 1.
  EXPECT_EQ(table->GetSampleSize()->GetSampleCount(), 0u);
  MovieFixture zero;
  // With a media timescale of 0 no duration can be expressed in ticks, so even an ordinary sample
  // is refused.
  auto* untimed = zero.AddVideo(1, 0);
  EXPECT_EQ(untimed->AddSample(1, 0, 0, 10, 0.04, 0, false, kNotPcm), kInvalid);
  // This table was never initialised as part of a track, so the child tables a sample is recorded
  // in do not exist; that is reported as kNoMemory.
  CMP4SampleTableAtom bare(&zero.tree->context);
  EXPECT_EQ(bare.AddSample(1, 0, 0, 10, 0.04, 0, false, kNotPcm), kNoMemory);
}

// PCM blocks are counted in frames of 4 bytes, and each of the first four blocks holds 1024 whole
// frames, 4096 in total. Block 2 has 2 bytes left over: its frames end at 8192 while block 3
// starts at 8194, so the gap opens a new chunk there. Block 4 is adjacent but asks for a new
// chunk. The chunks therefore start at 0, 8194 and 12290.
TEST(SampleIntake, ChunksOpenOnGapsAndPartialPcmFrames) {
  MovieFixture f;
  auto* sound = f.AddSound(1, 48000);
  // Blocks: 4096 at 0, 4098 at 4096 (a partial frame), 4096 at 8194, 4096 forced new at 12290.
  ASSERT_EQ(sound->AddSample(1, 0, 0, 4096, 0, 0, false, 4), 0);
  ASSERT_EQ(sound->AddSample(2, 4096, 0, 4098, 0, 0, false, 4), 0);
  ASSERT_EQ(sound->AddSample(3, 8194, 0, 4096, 0, 0, false, 4), 0);
  ASSERT_EQ(sound->AddSample(4, 12290, 0, 4096, 0, 0, true, 4), 0);
  ASSERT_EQ(sound->AddSample(5, 16386, 0, 3, 0, 0, false, 4), 0);  // no whole frame: nothing recorded
  EXPECT_EQ(sound->GetChunkOffset()->GetEntryCount(), 3u);
  EXPECT_EQ(sound->GetChunkOffset()->GetOffset(1), 8194u);
  EXPECT_EQ(sound->GetSampleSize()->GetSampleCount(), 4096u);
  ExpectConsistentTables(*sound);

  // Offset 0 must not look like the continuation of an earlier sample; without a chunk of its own
  // the first sample could not be located.
  MovieFixture first;
  auto* video = first.AddVideo(1, 25);
  ASSERT_EQ(video->AddSample(1, 0, 0, 10, 0.04, 0, false, kNotPcm), 0);  // a first sample at offset 0
  EXPECT_EQ(video->GetChunkOffset()->GetEntryCount(), 1u);
  ExpectConsistentTables(*video);
}

// The flag values are 1, 2, 3 and 0. A sample whose flags are 0 still needs its entry, because the
// table has no sample numbers and is matched to samples by position alone.
TEST(SampleIntake, DependencyTableFollowsEverySample) {
  MovieFixture f(Mode::kQuickTime);
  auto* table = f.AddVideo(1, 25);
  for (uint32_t n = 1; n <= 4; ++n) ASSERT_EQ(table->AddSample(n, 10 * n, 10, 10, 0.04, n % 4, false, kNotPcm), 0);
  EXPECT_EQ(table->GetSampleDependency()->GetEntryCount(), 4u);
  EXPECT_EQ(table->GetSampleDependency()->GetEntries()[3], 0x00);
  ExpectConsistentTables(*table);
}

// The switch to 64-bit offsets happens one value early: 0xFFFFFFFE stays in the 32-bit table,
// while 0xFFFFFFFF, which would still fit, already moves to the large one.
TEST(LargeOffsets, SwitchAtTheThirtyTwoBitLimit) {
  for (uint64_t offset : {0xFFFFFFFEull, 0xFFFFFFFFull}) {
    MovieFixture f;
    auto* table = f.AddVideo(1, 25);
    ASSERT_EQ(table->AddSample(1, offset, 0, 1, 0.04, 0, false, kNotPcm), 0);
    ASSERT_EQ(f.movie->CheckLargeOffsets(offset), 0);
    EXPECT_EQ(table->GetChunkOffset()->HasLargeOffsets(), offset == 0xFFFFFFFFull);
  }
  // CheckLargeOffsets is left out here on purpose. Writing an offset of 2^32 from a table still in
  // 32-bit form must fail.
  MovieFixture cut;
  auto* table = cut.AddVideo(1, 25);
  ASSERT_EQ(table->AddSample(1, 1ull << 32, 0, 1, 0.04, 0, false, kNotPcm), 0);
  int32_t status = 0;
  Serialize(*table->GetChunkOffset(), &status);
  EXPECT_EQ(status, kInvalid);  // never cut to 32 bits
}

// Placing the movie box in front of the media data moves every chunk by the movie's size, and that
// move can itself enlarge the movie. The second chunk lies 100 below the limit, so shifting by s
// makes the table switch to 'co64'. Its two entries grow by 4 bytes each, the movie by 8, and a
// second shift by those 8 bytes brings the offsets to their final place.
TEST(LargeOffsets, ShiftingPastTheLimitSwitchesToCo64) {
  MovieFixture f;
  auto* table = f.AddVideo(1, 25);
  const uint64_t last = 0xFFFFFFFFull - 100;
  ASSERT_EQ(table->AddSample(1, 1000, 0, 10, 0.04, 0, false, kNotPcm), 0);
  ASSERT_EQ(table->AddSample(2, last, 0, 10, 0.04, 0, false, kNotPcm), 0);
  ASSERT_EQ(f.movie->FinishTracks(), 0);
  ASSERT_EQ(f.movie->CalculateSize(), 0);
  const uint64_t s = f.movie->GetSize();
  ASSERT_EQ(f.movie->ShiftChunkOffsets(s), 0);
  ASSERT_TRUE(table->GetChunkOffset()->HasLargeOffsets());
  ASSERT_EQ(f.movie->CalculateSize(), 0);
  const uint64_t grown = f.movie->GetSize();
  EXPECT_EQ(grown, s + 8);
  ASSERT_EQ(f.movie->ShiftChunkOffsets(grown - s), 0);
  EXPECT_EQ(table->GetChunkOffset()->GetOffset(0), 1000 + grown);
  EXPECT_EQ(table->GetChunkOffset()->GetOffset(1), last + grown);
  int32_t status = 0;
  auto bytes = Serialize(*table->GetChunkOffset(), &status);
  ASSERT_EQ(status, 0);
  std::vector<uint8_t> expected;
  for (int shift = 56; shift >= 0; shift -= 8) expected.push_back(uint8_t((last + grown) >> shift));
  // In 'co64' the entries begin after 16 bytes of header, version, flags and count. The second
  // 8-byte entry therefore starts at byte 24.
  EXPECT_EQ(Hex(bytes, 24, 8), Hex(expected));
}

// A reserved movie is always written at its reserved size, with a 'free' box filling what the
// other children leave. At 1500 bytes the filler has 2308 - 1500 - 8 = 800 data bytes. Another 801
// bytes leave 7, less than the filler's own header, and writing fails with kSizeMismatch.
TEST(Reservation, MovieKeepsItsReservedSize) {
  MovieFixture f;
  auto* padding = new CMP4FreeSpaceAtom(&f.tree->context);
  // The test's own padding is typed 'skip' so that the later search for 'free' finds the filler
  // made by the reservation.
  padding->SetType(FourCC("skip"));
  ASSERT_EQ(f.movie->AddChild(padding), 0);
  ASSERT_EQ(f.movie->CalculateSize(), 0);
  // Replaces the padding's data size by whatever brings the whole movie to exactly 1000 bytes.
  // This needs the sizes from the CalculateSize call before it, and another call after it to take
  // effect.
  padding->SetDataSize(1000 - f.movie->GetSize() + padding->GetDataSize(), false);
  ASSERT_EQ(f.movie->CalculateSize(), 0);
  ASSERT_EQ(f.movie->GetSize(), 1000u);
  ASSERT_EQ(f.movie->ReserveSpace(), 0);
  EXPECT_EQ(f.movie->GetReservedSize(), 2308u);
  padding->SetDataSize(padding->GetDataSize() + 500, false);  // the movie grows to 1500
  int32_t status = 0;
  auto bytes = Serialize(*f.movie, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(bytes.size(), 2308u);
  EXPECT_EQ(static_cast<CMP4FreeSpaceAtom*>(f.movie->FindChild(FourCC("free")))->GetDataSize(), 800u);
  padding->SetDataSize(padding->GetDataSize() + 801, false);  // 1 byte more than the reservation holds
  Serialize(*f.movie, &status);
  EXPECT_EQ(status, kSizeMismatch);
}

// Both tracks last 2 seconds: 50 pictures of 0.04 s, and 96000 sound frames at 48000 per second.
// Durations are given in the movie's timescale and not the track's, so both read 2000 despite
// media timescales of 25 and 48000.
TEST(Finishing, DurationsAndFlags) {
  MovieFixture f;
  auto* video = f.AddVideo(1, 25);
  auto* sound = f.AddSound(2, 48000);
  for (uint32_t n = 1; n <= 50; ++n) ASSERT_EQ(video->AddSample(n, 100 * n, 0, 10, 0.04, 0, false, kNotPcm), 0);
  ASSERT_EQ(sound->AddSample(1, 1, 0, 4 * 96000, 0, 0, false, 4), 0);
  ASSERT_EQ(f.movie->SetTrackSampleFlags(1, true, true), 0);
  ASSERT_EQ(f.movie->SetTrackSampleFlags(2, true, true), 0);
  ASSERT_EQ(f.movie->FinishTracks(), 0);
  EXPECT_EQ(f.movie->GetTrack(1, false)->GetTrackDuration(), 2000u);
  EXPECT_EQ(f.movie->GetTrack(2, false)->GetTrackDuration(), 2000u);
  EXPECT_EQ(f.movie->GetMovieHeader()->GetDuration(), 2000u);
  EXPECT_EQ(f.movie->GetMovieHeader()->GetNextTrackID(), 3u);
  EXPECT_EQ(f.movie->SetTrackTimescale(9, 1), kNoMemory);
  ASSERT_EQ(f.movie->SetTrackDimensions(1, 640, 480), 0);
  EXPECT_EQ(f.movie->GetTrack(1, false)->GetSampleEntry(1)->width, 640);
  // Width and height are 16-bit fields in a sample entry, so 70000 is refused and not cut to 4464.
  EXPECT_EQ(f.movie->SetTrackDimensions(1, 70000, 480), kInvalid);
  // Empties the tables in place; the track and its sample table stay, so the pointer taken at the
  // start is still used below.
  ASSERT_EQ(f.movie->ResetSampleTables(), 0);
  EXPECT_EQ(video->GetSampleSize()->GetSampleCount(), 0u);
  EXPECT_EQ(video->GetChunkOffset()->GetEntryCount(), 0u);
}

// PCM sound keeps one common sample size and a count, however the data arrived: 10 blocks of 1024
// frames give 10240 = 0x2800 in a 20-byte 'stsz' that has no list of sizes.
TEST(Finishing, PcmSizesStayOneUnitWhenBlockSizesVary) {
  MovieFixture f;
  auto* sound = f.AddSound(1, 48000);
  for (uint32_t n = 0; n < 10; ++n) ASSERT_EQ(sound->AddSample(n + 1, 4096ull * n, 0, 4096, 0, 0, false, 4), 0);
  // Done before the failure scope, so that the scope covers SetTrackSampleFlags alone.
  ASSERT_EQ(sound->GetTimeToSample()->CloseRun(), 0);
  {
    testsupport::ScopedAllocationFailure fail(1);  // no table of per-frame sizes is built
    EXPECT_EQ(f.movie->SetTrackSampleFlags(1, false, false), kOk);
  }
  EXPECT_EQ(Hex(Serialize(*sound->GetSampleSize())), Strip("00000014 7374737A 00000000 00000001 00002800"));
  ExpectConsistentTables(*sound);
}

// Video whose pictures are reordered starts its presentation at its earliest picture through
// one edit; a track that starts at 0 gets none.
TEST(Finishing, StartEditsBeginAtTheEarliestPicture) {
  constexpr int32_t kFrame = 400000;  // one tick of timescale 25, in 100 ns
  struct Row {
    const char* name;
    Mode mode;
    std::vector<double> durations;  // seconds, in decode order
    std::vector<int32_t> offsets;   // composition offsets in frames; empty: none
    int64_t media_time;             // expected, in frames; -1: no edit
  };
  // The expected time is the smallest sum of decode time and offset, in frames. Closed GOP: decode
  // times 0 to 4 plus the offsets give 2, 5, 3, 4, 6, so 2. Uneven durations: decode times 0, 2,
  // 3, 4, 7 give 6, 8, 9, 5, 11, so the fourth picture is the earliest at 5. Reordered from 0
  // gives 0, 3, 2, 4; it starts at 0 and needs no edit.
  const Row rows[] = {
      {"in order", Mode::kMp4, {0.04, 0.04, 0.04, 0.04}, {}, -1},
      {"reordered from 0", Mode::kMp4, {0.04, 0.04, 0.04, 0.04}, {0, 2, 0, 1}, -1},
      {"closed GOP", Mode::kMp4, {0.04, 0.04, 0.04, 0.04, 0.04}, {2, 4, 1, 1, 2}, 2},
      // A leading picture after the first sync sample is presented before it.
      {"leading picture", Mode::kMp4, {0.04, 0.04, 0.04, 0.04}, {3, 0, 0, 3}, 1},
      // Durations change inside an offset run: decode times are summed across both runs.
      {"uneven durations", Mode::kMp4, {0.08, 0.04, 0.04, 0.12, 0.04}, {6, 6, 6, 1, 4}, 5},
      // The Flash tree has an empty edit list already: the edit goes into it.
      {"flash", Mode::kFlash, {0.04, 0.04, 0.04}, {1, 2, 0}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MovieFixture f(row.mode);
    auto* video = f.AddVideo(1, 25);
    auto* sound = f.AddSound(2, 48000);
    std::vector<MP4CompositionSample> runs;
    for (uint32_t n = 1; n <= row.durations.size(); ++n) {
      ASSERT_EQ(video->AddSample(n, 100 * n, 0, 10, row.durations[n - 1], 0, false, kNotPcm), 0);
      if (!row.offsets.empty()) runs.push_back({40000, row.offsets[n - 1] * kFrame, 0});
    }
    ASSERT_EQ(sound->AddSample(1, 1, 0, 4 * 48000, 0, 0, false, 4), 0);
    if (!runs.empty()) {
      ASSERT_EQ(f.movie->AddSampleRuns(1, runs), 0);
    }
    ASSERT_EQ(f.movie->SetTrackSampleFlags(1, false, false), 0);
    ASSERT_EQ(f.movie->SetTrackSampleFlags(2, true, true), 0);
    ASSERT_EQ(f.movie->FinishTracks(), 0);
    // Comes after FinishTracks, because the edit spans the whole track and its length must equal
    // the finished track duration.
    ASSERT_EQ(f.movie->AddStartEdits(), 0);

    CMP4TrackAtom* track = f.movie->GetTrack(1, false);
    const bool edited = row.media_time >= 0;
    const CMP4EditListAtom* list = track->GetEdit() ? track->GetEdit()->GetEditList() : nullptr;
    EXPECT_EQ(ChildTypes(*track), edited || row.mode == Mode::kFlash ? (Types{"tkhd", "edts", "mdia"})
                                                                    : (Types{"tkhd", "mdia"}));
    ASSERT_EQ(list != nullptr && list->GetEntryCount() > 0, edited);
    if (edited) {
      ASSERT_EQ(list->GetEntryCount(), 1u);
      const MP4EditEntry& edit = *list->GetEntry(0);
      // The media time counts in ticks of the media timescale. At timescale 25 one tick is one
      // frame, so the row's value can be compared directly.
      EXPECT_EQ(edit.mediaTime, row.media_time);
      EXPECT_EQ(edit.segmentDuration, track->GetTrackDuration());
      EXPECT_EQ(edit.rateInteger, 1);
      EXPECT_EQ(edit.rateFraction, 0);
    }
    // Sound starts at 0 and gets no edit. In Flash mode its 'edts' exists anyway, so an empty list
    // is accepted as well as none.
    const CMP4EditAtom* sound_edit = f.movie->GetTrack(2, false)->GetEdit();
    EXPECT_TRUE(sound_edit == nullptr || sound_edit->GetEditList()->GetEntryCount() == 0);
  }
}
