/*
 * Groups samples into chunks as they arrive and stores the chunks as runs with equal sample
 * counts. The last chunk stays open in chunkCount_ and openSamples_, because its count may still
 * grow; AddSample moves it to runs_ when the next chunk opens. GetEntryCount, GetEntry and Write
 * therefore add the open chunk as one more run whenever OpenChunkStartsRun says it differs from
 * the last stored one.
 */
#include "boxes/sample_tables/sample_to_chunk_atom.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "boxes/core/safe_vector.h"
#include "boxes/sample_tables/run_tables.h"

namespace mp4box {

static_assert(sizeof(MP4ChunkRun) == 12, "chunk runs are written as triples of 32-bit words");

int32_t CMP4SampleToChunkAtom::AddSample(uint64_t offset, uint64_t length, bool newChunk, uint32_t samples,
                                         bool* opened) {
  *opened = false;
  // Keeps offset + length, stored below as nextOffset_, from wrapping around.
  if (length > UINT64_MAX - offset) return kInvalid;
  if (chunkCount_ == 0 || newChunk || offset != nextOffset_) {
    if (chunkCount_ == kMax32) return kInvalid;
    // Closes the open chunk, whose 1-based number is still chunkCount_. Chunks of 3, 3 and 2
    // samples give {1, 3, 1} when chunk 2 opens and nothing when chunk 3 opens; the open chunk
    // then supplies {3, 2, 1}.
    if (OpenChunkStartsRun()) {
      int32_t status = TryPush(runs_, MP4ChunkRun{chunkCount_, openSamples_, 1});
      if (status < 0) return status;
    }
    ++chunkCount_;
    openSamples_ = 0;
    *opened = true;
  }
  if (samples > kMax32 - openSamples_) return kInvalid;
  openSamples_ += samples;
  nextOffset_ = offset + length;
  return kOk;
}

uint32_t CMP4SampleToChunkAtom::GetEntryCount() const {
  return static_cast<uint32_t>(runs_.size() + (OpenChunkStartsRun() ? 1 : 0));
}

bool CMP4SampleToChunkAtom::GetEntry(uint32_t index, MP4ChunkRun* run) const {
  if (index < runs_.size()) {
    *run = runs_[index];
    return true;
  }
  if (index == runs_.size() && OpenChunkStartsRun()) {
    *run = MP4ChunkRun{chunkCount_, openSamples_, 1};
    return true;
  }
  return false;
}

uint64_t CMP4SampleToChunkAtom::GetSampleCount() const {
  if (chunkCount_ == 0) return 0;
  uint64_t total = openSamples_;
  for (size_t i = 0; i < runs_.size(); ++i) {
    // A run reaches up to the next run's first chunk, the last one up to the open chunk, which
    // total already includes. For 3, 3 and 2 samples this gives 2 + 3 * (3 - 1) = 8.
    const uint64_t end = i + 1 < runs_.size() ? runs_[i + 1].firstChunk : chunkCount_;
    total += uint64_t(runs_[i].samplesPerChunk) * (end - runs_[i].firstChunk);
  }
  return total;
}

void CMP4SampleToChunkAtom::Reset() {
  runs_.clear();
  chunkCount_ = 0;
  openSamples_ = 0;
  nextOffset_ = 0;
}

int32_t CMP4SampleToChunkAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  std::vector<MP4ChunkRun> runs;
  int32_t status = kOk;
  ReadRunTable(reader, runs, &status);
  if (status < 0) return status;
  for (size_t i = 1; i < runs.size(); ++i) {
    // CMP4SampleTableAtom::CreateChild turns kOverrun into an unusable track instead of a failed
    // file.
    if (runs[i].firstChunk < runs[i - 1].firstChunk) return kOverrun;
  }
  // Leaves chunkCount_ at 0, so runs read from a file have no open chunk and are written back as
  // they are.
  Reset();
  runs_.swap(runs);
  return reader.Finish();
}

int32_t CMP4SampleToChunkAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(4 + 12 * uint64_t(GetEntryCount()));
}

int32_t CMP4SampleToChunkAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(GetEntryCount());
  writer.U32Array(reinterpret_cast<const uint32_t*>(runs_.data()), runs_.size() * 3);
  if (OpenChunkStartsRun()) {
    const MP4ChunkRun open{chunkCount_, openSamples_, 1};
    writer.U32Array(reinterpret_cast<const uint32_t*>(&open), 3);
  }
  return FinishWrite(writer);
}

}  // namespace mp4box
