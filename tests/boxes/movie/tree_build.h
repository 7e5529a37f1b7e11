// Builds, fills and writes a small two-track movie using only the library (no allocation of
// its own while building), so it can run under allocation-failure injection and on threads.
#pragma once

#include <memory>
#include <new>
#include <vector>

#include "boxes/movie/movie_atom.h"
#include "boxes/sample_tables/sample_table_atom.h"
#include "tests/boxes/box_test_support.h"

namespace boxtest {

// The first negative status of the build, or 0; `bytes` receives the written movie box.
inline int32_t BuildAndWriteMovie(const mp4box::MP4TreeContext& context, mp4box::CMP4BaseStream& out) {
  using namespace mp4box;
  std::unique_ptr<CMP4MovieAtom> movie(new (std::nothrow) CMP4MovieAtom(&context));
  if (!movie) return kNoMemory;
  int32_t status = movie->Init();
  if (status < 0) return status;
  movie->GetMovieHeader()->SetTimescale(1000);
  const SampleEntryRecord video = VideoEntry(FourCC("raw "), 16, 16, 25);
  const SampleEntryRecord sound = SoundEntry(FourCC("sowt"), 2, 16, 48000);
  MP4TrackSetup setup;
  setup.trackId = 1;
  setup.handlerType = FourCC("vide");
  setup.codec = FourCC("raw ");
  setup.streamRecord = &video;
  if ((status = movie->SetupTrack(setup)) < 0) return status;
  setup.trackId = 2;
  setup.handlerType = FourCC("soun");
  setup.codec = FourCC("sowt");
  setup.streamRecord = &sound;
  if ((status = movie->SetupTrack(setup)) < 0) return status;
  uint64_t offset = 40;
  for (uint32_t n = 1; n <= 6; ++n) {
    if ((status = movie->AddSample(2, n, offset, 0, 4096, 0, false, 0, 4)) < 0) return status;
    offset += 4096;
    if ((status = movie->AddSample(1, n, offset, n % 3 == 1 ? offset : 0, 768, 0.04, false, 1, kNotPcm)) < 0) {
      return status;
    }
    offset += 768;
  }
  for (uint32_t id : {1u, 2u}) {
    if ((status = movie->SetTrackSampleFlags(id, true, true)) < 0) return status;
  }
  if ((status = movie->FinishTracks()) < 0) return status;
  if ((status = movie->CheckLargeOffsets(offset)) < 0) return status;
  if ((status = movie->CalculateSize()) < 0) return status;
  if ((status = out.CreateWriteBuffer(movie->GetSize())) < 0) return status;
  return movie->Write(out);
}

}  // namespace boxtest
