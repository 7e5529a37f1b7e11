// 'stsc': the samples per chunk as runs of chunks that hold as many samples.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

struct MP4ChunkRun {
  uint32_t firstChunk;
  uint32_t samplesPerChunk;
  uint32_t sampleDescriptionIndex;
};

class CMP4SampleToChunkAtom : public CMP4FullAtom {
 public:
  explicit CMP4SampleToChunkAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("stsc")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  // Records `samples` samples at `offset` that cover `length` bytes. A chunk opens when none is
  // open, when `newChunk` is set, or when `offset` does not continue the open chunk; `opened`
  // tells whether one did.
  int32_t AddSample(uint64_t offset, uint64_t length, bool newChunk, uint32_t samples, bool* opened);
  // The chunk runs are complete once a chunk exists; kNoChunk without one.
  int32_t BuildEntries() const { return chunkCount_ == 0 ? kNoChunk : kOk; }
  uint32_t GetChunkCount() const { return chunkCount_; }
  uint32_t GetEntryCount() const;
  // Run `index` (0-based) as written; false past the last one.
  bool GetEntry(uint32_t index, MP4ChunkRun* run) const;
  // Samples in the chunks recorded so far.
  uint64_t GetSampleCount() const;
  void Reset();

 private:
  bool OpenChunkStartsRun() const {
    return chunkCount_ != 0 && (runs_.empty() || runs_.back().samplesPerChunk != openSamples_);
  }

  std::vector<MP4ChunkRun> runs_;  // runs of the closed chunks
  uint32_t chunkCount_ = 0;
  uint32_t openSamples_ = 0;
  uint64_t nextOffset_ = 0;
};

}  // namespace mp4box
