// The ES descriptor built for a track from its sample entry, and the copy a track keeps.
#include <gtest/gtest.h>

#include "boxes/movie/track_reference_type_atom.h"
#include "boxes/sample_entries/entries_support.h"
#include "boxes/sample_entries/sample_entry_builder.h"
#include "movie_fixture.h"

using namespace mp4box;
using namespace boxtest;

namespace {

// One track to set up. `codec` is four-character text that SetUpTrack turns into a type code, so
// short names are padded with a space, as in "aac ". `configuration` holds the codec's setup
// bytes: parameter sets for the video track, two bytes for the sound track.
struct Source {
  uint32_t handler;
  const char* codec;
  double rate;
  entriestest::Bytes configuration;
};

// Sets the tracks up through the library's own sample entry builder.
int32_t SetUpTrack(MovieFixture& f, uint32_t id, const Source& source, mp4_stream_info* record) {
  *record = mp4_stream_info{};
  // The same id, handler, codec, rate and configuration go into both the stream record and the
  // setup. The record travels along as `streamRecord`, which is what the sample entry builder in
  // the tree context is given to work from.
  record->track_id = id;
  record->handler = source.handler;
  record->codec = CMP4BaseAtom::TextToType(source.codec);
  record->rate = source.rate;
  record->channels = 2;
  record->configuration = source.configuration.data();
  record->configuration_size = static_cast<uint32_t>(source.configuration.size());
  MP4TrackSetup setup;
  setup.trackId = id;
  setup.handlerType = source.handler;
  setup.codec = record->codec;
  setup.rate = source.rate;
  setup.configuration = source.configuration.data();
  setup.configurationLength = record->configuration_size;
  setup.streamRecord = record;
  return f.movie->SetupTrack(setup);
}

// One sequence and one picture parameter set, joined in that order. 20 macroblocks of 16 pixels
// give a width of 320, and 15 map units give 240 lines for frame-coded video. Profile 100 and the
// counts of one set each are what the first test looks for in the descriptor.
entriestest::Bytes ParameterSets() {
  entriestest::Sps s;
  s.profile = 100;
  s.widthMbs = 20;
  s.heightMapUnits = 15;
  return spltest::Concat({entriestest::SpsNal(s), entriestest::PpsNal(0, 0)});
}

TEST(TrackDecoderConfig, BuiltFromTheFirstSampleEntry) {
  MovieFixture f;
  CMP4SampleEntryBuilder builder;
  // The builder has to be in the context before SetUpTrack runs, because the sample entry is made
  // during SetupTrack.
  f.tree->context.sampleEntryBuilder = &builder;
  mp4_stream_info video{}, audio{};
  ASSERT_EQ(SetUpTrack(f, 201, {FourCC("vide"), "h264", 25.0, ParameterSets()}, &video), 0);
  ASSERT_EQ(SetUpTrack(f, 101, {FourCC("soun"), "aac ", 48000.0, {0x11, 0x90}}, &audio), 0);
  // A sync sample table makes random access points signalled per sample.
  ASSERT_EQ(f.movie->AddSample(201, 1, 100, 100, 10, 0.04, true, 0, kNotPcm), 0);

  std::unique_ptr<SPL_MPEG4::MPEG4DescriptorES> es;
  ASSERT_EQ(f.movie->GetESDescriptorByHandler(FourCC("vide"), &es), 0);
  ASSERT_TRUE(es);
  EXPECT_EQ(es->ES_ID, 201);
  // The object type and stream type follow the track's codec and handler: 0x21 and 4 for the h264
  // video track, 0x40 and 5 for the AAC sound track below.
  EXPECT_EQ(es->decoderConfig.objectTypeIndication, 0x21);
  EXPECT_EQ(es->decoderConfig.streamType, 4);
  const auto& avc = es->decoderConfig.decoderSpecificInfo.avc;
  ASSERT_TRUE(avc.set);
  EXPECT_EQ(avc.AVCProfileIndication, 100);
  EXPECT_EQ(avc.sequenceParameterSets.size(), 1u);
  EXPECT_EQ(avc.pictureParameterSets.size(), 1u);
  const SPL_MPEG4::MPEG4DescriptorSLConfig& sl = es->slConfig;
  EXPECT_TRUE(sl.IsSet());
  // Zero means that no predefined SL configuration is used, so the flags and lengths that follow
  // must be spelled out in the descriptor.
  EXPECT_EQ(sl.predefined, 0);
  EXPECT_EQ(sl.useAccessUnitStartFlag, 1);
  EXPECT_EQ(sl.useAccessUnitEndFlag, 1);
  EXPECT_EQ(sl.timeStampLength, 32);
  // Compared with the track's own media rate, not a literal, so that SL time stamps tick in the
  // media timescale.
  EXPECT_EQ(sl.timeStampResolution, f.movie->GetTrack(201, false)->GetSampleDescription()->GetMediaRate());
  const bool sync_table = f.movie->GetTrack(201, false)->GetSampleTable()->GetSyncSample() != nullptr;
  // The two flags are opposites. With a sync table the descriptor gives 1 and 0, as random access
  // is marked unit by unit. Without one it gives 0 and 1.
  EXPECT_EQ(sl.useRandomAccessPointFlag, sync_table ? 1 : 0);
  EXPECT_EQ(sl.hasRandomAccessUnitsOnlyFlag, sync_table ? 0 : 1);

  // The same pointer is passed again, and the sound descriptor takes the place of the video one.
  ASSERT_EQ(f.movie->GetESDescriptorByHandler(FourCC("soun"), &es), 0);
  EXPECT_EQ(es->ES_ID, 101);
  EXPECT_EQ(es->decoderConfig.objectTypeIndication, 0x40);
  EXPECT_EQ(es->decoderConfig.streamType, 5);
  ASSERT_TRUE(es->decoderConfig.decoderSpecificInfo.audio.set);
  EXPECT_EQ(es->decoderConfig.decoderSpecificInfo.audio.samplingFrequency, 48000u);
  EXPECT_EQ(es->slConfig.useRandomAccessPointFlag, 0) << "no sync sample table: every unit is one";
  EXPECT_EQ(es->slConfig.hasRandomAccessUnitsOnlyFlag, 1);

  EXPECT_EQ(f.movie->GetESDescriptorByHandler(FourCC("odsm"), &es), kNoMemory) << "no such track";
}

TEST(TrackDecoderConfig, KeptCopyAndSyncReference) {
  MovieFixture f;
  CMP4SampleEntryBuilder builder;
  f.tree->context.sampleEntryBuilder = &builder;
  mp4_stream_info audio{};
  ASSERT_EQ(SetUpTrack(f, 101, {FourCC("soun"), "aac ", 48000.0, {0x11, 0x90}}, &audio), 0);
  CMP4TrackAtom& track = *f.movie->GetTrack(101, false);
  SPL_MPEG4::MPEG4DescriptorES es;
  es.ES_ID = 101;
  es.set = true;
  ASSERT_EQ(f.movie->SetTrackDecoderConfig(track, es), 0);
  ASSERT_TRUE(track.GetDecoderConfig());
  EXPECT_EQ(track.GetDecoderConfig()->ES_ID, 101);
  EXPECT_EQ(track.GetTrackReference(), nullptr) << "no dependency, no reference";

  // The flag and the id go together: `dependsOn_ES_ID` counts only while `streamDependenceFlag` is
  // set.
  es.streamDependenceFlag = 1;
  es.dependsOn_ES_ID = 7;
  ASSERT_EQ(f.movie->SetTrackDecoderConfig(track, es), 0);
  // The repeated call is deliberate: it must find the 'sync' reference left by the first call and
  // not add track 7 a second time.
  ASSERT_EQ(f.movie->SetTrackDecoderConfig(track, es), 0);
  ASSERT_TRUE(track.GetTrackReference());
  auto* sync = static_cast<CMP4TrackReferenceTypeAtom*>(track.GetTrackReference()->FindChild(FourCC("sync")));
  ASSERT_TRUE(sync);
  EXPECT_EQ(sync->GetTrackIDCount(), 1u) << "one 'sync' reference, made once";
  // The first descriptor had no dependency, so reading 7 here shows that a later call replaces the
  // kept copy.
  EXPECT_EQ(track.GetDecoderConfig()->dependsOn_ES_ID, 7);
}

}  // namespace
