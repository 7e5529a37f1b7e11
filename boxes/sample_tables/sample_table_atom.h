// The sample table box 'stbl': typed slots for its tables and the sample description. Its
// add step is in sample_table_add.cpp.
#pragma once

#include <cstdint>

#include "boxes/core/container_atom.h"
#include "boxes/sample_entries/sample_description_atom.h"
#include "boxes/sample_tables/chunk_offset_atom.h"
#include "boxes/sample_tables/composition_time_to_sample_atom.h"
#include "boxes/sample_tables/pic_type_atom.h"
#include "boxes/sample_tables/sample_size_atom.h"
#include "boxes/sample_tables/sample_to_chunk_atom.h"
#include "boxes/sample_tables/sync_sample_atoms.h"
#include "boxes/sample_tables/time_to_sample_atom.h"

namespace mp4box {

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
  // The earliest presentation time of the samples in media ticks: the smallest decode time
  // plus composition offset; 0 without composition offsets.
  uint64_t GetEarliestPresentationTime() const;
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

}  // namespace mp4box
