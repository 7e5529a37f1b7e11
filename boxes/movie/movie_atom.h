// The movie box 'moov': its children, and the reservation of room for it at the front of the
// file. Its operations by track ID are in movie_atom_operations.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "boxes/core/container_atom.h"
#include "boxes/fragments/movie_extends_atom.h"
#include "boxes/movie/movie_header_atom.h"
#include "boxes/movie/object_descriptor_atom.h"
#include "boxes/movie/track_atom.h"
#include "boxes/movie/track_header_atom.h"
#include "boxes/movie/track_setup.h"
#include "boxes/protection/protection_sys_spec_header_atom.h"
#include "boxes/sample_entries/sample_description_atom.h"
#include "boxes/sample_tables/composition_time_to_sample_atom.h"
#include "spl/mpeg4/descriptors.h"

namespace mp4box {

class CMP4MovieAtom : public CMP4ContainerAtom {
 public:
  explicit CMP4MovieAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("moov")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  // The container size, with the 'free' payload adjusted so that a reserved movie keeps its
  // reserved size; kSizeMismatch when the movie has outgrown the reservation.
  int32_t CalculateSize() override;

  CMP4MovieHeaderAtom* GetMovieHeader() const { return movieHeader_; }
  CMP4ObjectDescriptorAtom* GetObjectDescriptor() const { return objectDescriptor_; }
  CMovieExtendsAtom* GetMovieExtends() const { return movieExtends_; }
  // The first 'pssh', or null.
  CProtectionSysSpecHeaderAtom* GetProtectionHeader() const { return protectionHeader_; }
  // Builds the object descriptor box ('iods') when the movie has none.
  int32_t AddObjectDescriptor();
  size_t GetTrackCount() const { return tracks_.size(); }

  // Track lookup and iteration.
  CMP4TrackAtom* GetTrack(uint32_t trackId, bool create);
  int32_t UpdateNextTrackID();
  CMP4TrackAtom* GetFirstTrack();
  CMP4TrackAtom* GetNextTrack();
  CMP4TrackAtom* FindTrackByHandler(uint32_t handlerType) const;

  // Set-up and setters, by track ID.
  int32_t SetupTrack(const MP4TrackSetup& setup);
  int32_t SetTrackSampleFlags(uint32_t trackId, bool constantDuration, bool constantSize);
  int32_t SetTrackBitrate(uint32_t trackId, double seconds, uint64_t bytes, uint32_t maxBitrate);
  int32_t SetTrackTimescale(uint32_t trackId, uint32_t timescale);
  int32_t SetTrackDimensions(uint32_t trackId, uint32_t width, uint32_t height);
  int32_t AddNullMediaHeader(uint32_t trackId, uint32_t handlerType);

  // ES descriptors of tracks (movie_decoder_config.cpp). A new ES descriptor for the first
  // track of the handler, from its first sample entry: ES_ID = the track ID, the decoder
  // configuration with its decoder specific info, an SLConfig of predefined 0. kNoMemory
  // without such a track or its sample description.
  int32_t GetESDescriptorByHandler(uint32_t handlerType, std::unique_ptr<SPL_MPEG4::MPEG4DescriptorES>* out);
  // The track keeps a copy of the descriptor; a dependsOn_ES_ID gives it a 'sync' reference.
  int32_t SetTrackDecoderConfig(CMP4TrackAtom& track, const SPL_MPEG4::MPEG4DescriptorES& descriptor);
  // Appends `referencedId` to the track's reference of `type` ('mpod', 'sync'), creating the
  // 'tref' and the reference box when missing.
  int32_t AddTrackReference(CMP4TrackAtom& track, uint32_t type, uint32_t referencedId);

  // Samples.
  int32_t AddSample(uint32_t trackId, uint32_t sampleNumber, uint64_t offset, uint64_t syncOffset,
                    uint32_t size, double duration, bool newChunk, uint32_t dependency, uint32_t pcmFrameSize);
  int32_t AddSampleRuns(uint32_t trackId, const std::vector<MP4CompositionSample>& runs);

  // Finishing passes.
  int32_t FinishTracks();
  // After FinishTracks: every track whose first picture is presented after 0 gets the edit
  // that starts its presentation there (media time = that composition delay, segment = the
  // track duration), so that all tracks start together; with everyTrack the tracks that
  // start at 0 get one too (media time 0).
  int32_t AddStartEdits(bool everyTrack = false);
  int32_t ResetSampleTables();
  int32_t CheckLargeOffsets(uint64_t offset);
  int32_t ShiftChunkOffsets(uint64_t delta);
  int32_t SetDuration(uint64_t duration);
  // Reserves room for the movie box at the front of the file, once: a 'free' child of 1.3 times
  // the movie size keeps the movie at its reserved size as it grows.
  int32_t ReserveSpace();
  uint64_t GetReservedSize() const { return reservedSize_; }

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  int32_t AddTrack(int64_t trackId, const ChildSource* source);
  // Runs `operation` on every track's sample table in list order; kNoMemory for a track
  // without one, else the first failure.
  template <class Operation>
  int32_t ForEachSampleTable(Operation operation);
  int32_t ApplyDisplaySize(const MP4TrackSetup& setup, const SampleEntryRecord& entry, CMP4TrackHeaderAtom& header);

  CMP4MovieHeaderAtom* movieHeader_ = nullptr;
  CMP4ObjectDescriptorAtom* objectDescriptor_ = nullptr;
  CMovieExtendsAtom* movieExtends_ = nullptr;
  CProtectionSysSpecHeaderAtom* protectionHeader_ = nullptr;
  std::vector<CMP4TrackAtom*> tracks_;  // placement order; the child list owns them
  size_t cursor_ = 0;
  uint64_t reservedSize_ = 0;
};

}  // namespace mp4box
