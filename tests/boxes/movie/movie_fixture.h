// A movie tree with tracks set up through the stand-in sample entry builder.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "boxes/movie/movie_atom.h"
#include "boxes/movie/track_atom.h"
#include "boxes/sample_tables/sample_table_atom.h"
#include "tests/boxes/box_test_support.h"

namespace boxtest {

struct MovieFixture {
  explicit MovieFixture(Mode mode = Mode::kMp4) : tree(new Tree(mode)), movie(new mp4box::CMP4MovieAtom(&tree->context)) {
    init = movie->Init();
    if (init >= 0) movie->GetMovieHeader()->SetTimescale(1000);
  }
  // Sets up a track whose first sample entry is `entry`; returns its sample table.
  mp4box::CMP4SampleTableAtom* AddTrack(uint32_t id, uint32_t handler, uint32_t codec,
                                        const mp4box::SampleEntryRecord& entry) {
    mp4box::MP4TrackSetup setup;
    setup.trackId = id;
    setup.handlerType = handler;
    setup.codec = codec;
    setup.streamRecord = &entry;
    status = movie->SetupTrack(setup);
    mp4box::CMP4TrackAtom* track = movie->GetTrack(id, false);
    return track ? track->GetSampleTable() : nullptr;
  }
  mp4box::CMP4SampleTableAtom* AddVideo(uint32_t id, uint32_t timescale) {
    return AddTrack(id, mp4box::FourCC("vide"), mp4box::FourCC("h264"),
                    VideoEntry(mp4box::FourCC("avc1"), 320, 240, timescale));
  }
  mp4box::CMP4SampleTableAtom* AddSound(uint32_t id, uint32_t rate) {
    return AddTrack(id, mp4box::FourCC("soun"), mp4box::FourCC("sowt"), SoundEntry(mp4box::FourCC("sowt"), 2, 16, rate));
  }
  std::unique_ptr<Tree> tree;
  std::unique_ptr<mp4box::CMP4MovieAtom> movie;
  int32_t init = 0;
  int32_t status = 0;
};

// Σ'stts' = 'stsz' count = Σ'stsc' (= 'sdtp' length when the box is in use).
inline void ExpectConsistentTables(const mp4box::CMP4SampleTableAtom& table) {
  const uint64_t count = table.GetSampleSize()->GetSampleCount();
  EXPECT_EQ(table.GetTimeToSample()->GetSampleCount(), count);
  EXPECT_EQ(table.GetSampleToChunk()->GetSampleCount(), count);
  EXPECT_EQ(table.GetSampleToChunk()->GetChunkCount(), table.GetChunkOffset()->GetEntryCount());
  if (table.GetSampleDependency() && table.GetSampleDependency()->GetEntryCount() != 0) {
    EXPECT_EQ(table.GetSampleDependency()->GetEntryCount(), count);
  }
}

}  // namespace boxtest
