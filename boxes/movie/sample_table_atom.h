// The containers of the movie tree: 'moov', 'trak', 'edts', 'tref', 'mdia', 'minf', 'dinf' and
// 'stbl', with their default children, typed slots for their principal children and the
// dispatch from a child type to a factory. The movie-level operations on this tree are in
// movie_operations.cpp, the sample table's add step in sample_table_add.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/container_atom.h"
#include "boxes/fragments/movie_extends.h"
#include "boxes/movie/data_reference_atom.h"
#include "boxes/movie/edit_list_atom.h"
#include "boxes/movie/free_space_atom.h"
#include "boxes/movie/handler_reference_atom.h"
#include "boxes/movie/media_header_atom.h"
#include "boxes/movie/media_information_header_atom.h"
#include "boxes/movie/movie_header_atom.h"
#include "boxes/movie/object_descriptor_atom.h"
#include "boxes/movie/track_header_atom.h"
#include "boxes/movie/track_reference_type_atom.h"
#include "boxes/movie/track_setup.h"
#include "boxes/sample_entries/sample_description_atom.h"
#include "boxes/sample_tables/sample_table_atoms.h"

namespace mp4box {

class CMP4EditAtom : public CMP4ContainerAtom {
 public:
  explicit CMP4EditAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("edts")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  CMP4EditListAtom* GetEditList() const { return editList_; }

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CMP4EditListAtom* editList_ = nullptr;
};

class CMP4TrackReferenceAtom : public CMP4ContainerAtom {
 public:
  explicit CMP4TrackReferenceAtom(const MP4TreeContext* context)
      : CMP4ContainerAtom(context, FourCC("tref")) {}
  // 'mpod' and 'sync' references.
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
};

class CMP4DataInformationAtom : public CMP4ContainerAtom {
 public:
  explicit CMP4DataInformationAtom(const MP4TreeContext* context)
      : CMP4ContainerAtom(context, FourCC("dinf")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  CMP4DataReferenceAtom* GetDataReference() const { return dataReference_; }

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CMP4DataReferenceAtom* dataReference_ = nullptr;
};

// Marks a sample timed by its duration, not a block of PCM frames.
constexpr uint32_t kNotPcm = 0xFFFFFFFFu;

class CMP4SampleTableAtom : public CMP4ContainerAtom {
 public:
  explicit CMP4SampleTableAtom(const MP4TreeContext* context)
      : CMP4ContainerAtom(context, FourCC("stbl")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;

  // Records one sample: `duration` in seconds, or for PCM (`pcmFrameSize` not kNotPcm) a block
  // of size ÷ pcmFrameSize frames. A sample whose `syncOffset` equals its `offset` is a sync
  // sample; `newChunk` forces a new chunk.
  int32_t AddSample(uint32_t sampleNumber, uint64_t offset, uint64_t syncOffset, uint32_t size,
                    double duration, uint32_t dependency, bool newChunk, uint32_t pcmFrameSize);
  // From an offset of 0xFFFFFFFF on, chunk offsets are written as 'co64' (for good).
  int32_t CheckLargeOffset(uint64_t offset);
  int32_t ShiftChunkOffsets(uint64_t delta);
  // Empties every table for a new output file.
  void ResetTables();
  // True when sample `n` is a sync sample; without a sync table every sample is one.
  bool IsSyncSample(uint32_t n) const;
  // The track kind, which decides whether the sync table must be written.
  void SetHandlerType(uint32_t handlerType) { handlerType_ = handlerType; }
  uint8_t GetValidity() const { return valid_; }
  // A table read from a file that cannot be used for writing.
  void MarkUnusable() { valid_ = 0; }

  CMP4SampleDescriptionAtom* GetSampleDescription() const { return sampleDescription_; }
  CMP4TimeToSampleAtom* GetTimeToSample() const { return timeToSample_; }
  CMP4SampleSizeAtom* GetSampleSize() const { return sampleSize_; }
  CMP4SampleToChunkAtom* GetSampleToChunk() const { return sampleToChunk_; }
  CMP4ChunkOffsetAtom* GetChunkOffset() const { return chunkOffset_; }
  CMP4SyncSampleAtom* GetSyncSample() const { return syncSample_; }
  CMP4CompositionTimeToSampleAtom* GetCompositionOffset() const { return compositionOffset_; }
  CMP4PicTypeAtom* GetSampleDependency() const { return sampleDependency_; }
  // The composition offset box, created when missing.
  int32_t RequireCompositionOffset(CMP4CompositionTimeToSampleAtom** box);

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  int32_t AddPcmBlock(uint64_t offset, uint32_t size, bool newChunk, uint32_t pcmFrameSize);
  int32_t AddTimedSample(uint32_t sampleNumber, uint64_t offset, uint64_t syncOffset, uint32_t size,
                         double duration, uint32_t dependency, bool newChunk, uint32_t timescale);
  // Duration in seconds to ticks, carrying the rounding error from sample to sample.
  int32_t DurationToDelta(double duration, uint32_t timescale, uint32_t* delta);
  int32_t AddChunkSample(uint64_t offset, uint64_t length, bool newChunk, uint32_t samples);
  template <class T>
  int32_t Require(T** slot, uint32_t type) {
    return *slot != nullptr ? kOk : CreateChild(type, nullptr);
  }

  CMP4SampleDescriptionAtom* sampleDescription_ = nullptr;
  CMP4TimeToSampleAtom* timeToSample_ = nullptr;
  CMP4SyncSampleAtom* syncSample_ = nullptr;
  CMP4PartialSyncSampleAtom* partialSyncSample_ = nullptr;
  CMP4SampleToChunkAtom* sampleToChunk_ = nullptr;
  CMP4SampleSizeAtom* sampleSize_ = nullptr;
  CMP4ChunkOffsetAtom* chunkOffset_ = nullptr;
  CMP4CompositionTimeToSampleAtom* compositionOffset_ = nullptr;
  CMP4PicTypeAtom* sampleDependency_ = nullptr;
  uint8_t valid_ = 1;
  uint32_t handlerType_ = 0;
  double carriedError_ = 0.0;  // seconds
};

class CMP4MediaInformationAtom : public CMP4ContainerAtom {
 public:
  explicit CMP4MediaInformationAtom(const MP4TreeContext* context)
      : CMP4ContainerAtom(context, FourCC("minf")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  // Media information header type for the handler; the QuickTime data handler becomes 'alis'.
  int32_t SetMediaHandler(uint32_t code);
  CMP4SampleTableAtom* GetSampleTable() const { return sampleTable_; }
  CMP4MediaInformationHeaderAtom* GetHeader() const { return header_; }

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  int32_t ReadSampleEntries(bool headerReadLast);

  CMP4MediaInformationHeaderAtom* header_ = nullptr;
  CMP4HandlerReferenceAtom* dataHandler_ = nullptr;
  CMP4DataInformationAtom* dataInformation_ = nullptr;
  CMP4SampleTableAtom* sampleTable_ = nullptr;
};

class CMP4MediaAtom : public CMP4ContainerAtom {
 public:
  explicit CMP4MediaAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("mdia")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  CMP4MediaHeaderAtom* GetMediaHeader() const { return mediaHeader_; }
  CMP4HandlerReferenceAtom* GetHandler() const { return handler_; }
  CMP4MediaInformationAtom* GetMediaInformation() const { return mediaInformation_; }

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CMP4MediaHeaderAtom* mediaHeader_ = nullptr;
  CMP4HandlerReferenceAtom* handler_ = nullptr;
  CMP4MediaInformationAtom* mediaInformation_ = nullptr;
};

class CMP4TrackAtom : public CMP4ContainerAtom {
 public:
  explicit CMP4TrackAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("trak")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;

  CMP4TrackHeaderAtom* GetTrackHeader() const { return trackHeader_; }
  CMP4EditAtom* GetEdit() const { return edit_; }
  CMP4TrackReferenceAtom* GetTrackReference() const { return trackReference_; }
  CMP4MediaAtom* GetMedia() const { return media_; }
  // Shortcuts down the tree; null when a box on the way is missing.
  CMP4MediaHeaderAtom* GetMediaHeader() const;
  CMP4HandlerReferenceAtom* GetHandler() const;
  CMP4MediaInformationAtom* GetMediaInformation() const;
  CMP4SampleTableAtom* GetSampleTable() const;
  CMP4SampleDescriptionAtom* GetSampleDescription() const;

  // kNoMemory without the header or media box.
  int32_t GetTrackID() const;
  int32_t GetHandlerType() const;
  uint32_t GetMediaTimescale() const;
  // The first entry's rate rounded when non-zero, else the media timescale; 1 without an entry.
  uint32_t GetSampleRateOrTimescale() const;
  SampleEntryRecord* GetSampleEntry(uint32_t n) const;
  uint32_t GetLastSampleDelta() const;
  int64_t GetSampleSizeCount() const;
  uint64_t GetTrackDuration() const;
  int32_t SetTrackDuration(uint64_t duration);
  uint8_t GetSampleTableFlag() const;

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CMP4TrackHeaderAtom* trackHeader_ = nullptr;
  CMP4EditAtom* edit_ = nullptr;
  CMP4TrackReferenceAtom* trackReference_ = nullptr;
  CMP4MediaAtom* media_ = nullptr;
};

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

  // Samples.
  int32_t AddSample(uint32_t trackId, uint32_t sampleNumber, uint64_t offset, uint64_t syncOffset,
                    uint32_t size, double duration, bool newChunk, uint32_t dependency, uint32_t pcmFrameSize);
  int32_t AddSampleRuns(uint32_t trackId, const std::vector<MP4CompositionSample>& runs);

  // Finishing passes.
  int32_t FinishTracks();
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
  std::vector<CMP4TrackAtom*> tracks_;  // placement order; the child list owns them
  size_t cursor_ = 0;
  uint64_t reservedSize_ = 0;
};

}  // namespace mp4box
