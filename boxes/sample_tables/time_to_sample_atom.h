// The sample-table boxes of a plain file: 'stts', 'ctts', 'stsz', 'stsc', 'stco'/'co64',
// 'stss', 'stps' and 'sdtp'. Each keeps the compact form it writes (runs, not per-sample
// records, where the format allows), so sizing is O(1) and writing is one bulk copy per table.
// Reading fills the same tables.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

struct MP4SampleRun {
  uint32_t count;
  uint32_t value;  // delta ('stts') or offset ('ctts') in media ticks
};

class CMP4TimeToSampleAtom : public CMP4FullAtom {
 public:
  explicit CMP4TimeToSampleAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("stts")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  // Appends `count` samples (0 counts as 1) of duration `delta`.
  int32_t AddSampleDelta(uint32_t delta, uint32_t count);
  // Closes the open run (after a track's last sample).
  int32_t CloseRun();
  // With `constant`: keeps only the first run when every run has its delta; else kNothingToDo.
  int32_t CollapseConstantDelta(bool constant);
  // Delta of run `n` (1-based) with its count; 0 and count 0 past the last run.
  uint32_t GetSampleDelta(uint32_t n, uint32_t* count) const;
  // Iterates the table sample by sample: the delta of the next sample.
  uint32_t NextSampleDelta();
  uint32_t GetLastDelta() const;
  // Sum of count × delta over every run, saturating at the largest 64-bit value.
  uint64_t GetTotalDuration() const;
  uint64_t GetSampleCount() const;
  uint32_t GetEntryCount() const;
  void Reset();

 private:
  std::vector<MP4SampleRun> runs_;  // closed runs, file order
  MP4SampleRun open_ = {0, 0};      // the run samples are being added to
  size_t readCursor_ = 0;
  uint32_t readRunPosition_ = 0;
};

// One entry of the engine's composition list: 100-ns units.
struct MP4CompositionSample {
  uint32_t duration;
  int32_t compositionOffset;
  uint32_t reserved;
};

class CMP4CompositionTimeToSampleAtom : public CMP4FullAtom {
 public:
  explicit CMP4CompositionTimeToSampleAtom(const MP4TreeContext* context)
      : CMP4FullAtom(context, FourCC("ctts")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  // Copies the runs of equal offsets, converted to ticks of `timescale`. kNothingToDo for an
  // empty list, kInvalid for a negative offset, a zero timescale or ticks beyond 32 bits.
  int32_t SetSampleOffsets(const std::vector<MP4CompositionSample>& samples, uint32_t timescale);
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(runs_.size()); }
  // Offset of the first sample in ticks (0 without entries).
  uint32_t GetFirstOffset() const { return runs_.empty() ? 0 : runs_[0].value; }
  void Reset() { runs_.clear(); }

 private:
  std::vector<MP4SampleRun> runs_;
};

class CMP4SampleSizeAtom : public CMP4FullAtom {
 public:
  explicit CMP4SampleSizeAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("stsz")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  int32_t AddSample(uint32_t size);
  // PCM tracks: `frames` more samples of one unit each.
  int32_t AddSampleCount(uint32_t frames);
  void SetUnitSizeMode() { unitSizeMode_ = true; }
  // false writes the table of sizes even when they are all equal; true needs equal sizes
  // (kNothingToDo otherwise).
  int32_t SetConstantSize(bool constant);
  uint32_t GetSampleCount() const { return sampleCount_; }
  // Size of sample `n` (1-based), 0 past the end.
  uint32_t GetSampleSize(uint32_t n) const;
  void Reset();

 private:
  bool constant_ = true;  // every size equals sampleSize_; the table is not kept
  bool unitSizeMode_ = false;
  uint32_t sampleSize_ = 0;
  uint32_t sampleCount_ = 0;
  std::vector<uint32_t> sizes_;
};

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

// 'stco' or 'co64': the type decides the entry width.
class CMP4ChunkOffsetAtom : public CMP4FullAtom {
 public:
  explicit CMP4ChunkOffsetAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("stco")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  // kInvalid for an 'stco' holding an offset beyond 32 bits.
  int32_t CalculateSize() override;
  int32_t AddOffset(uint64_t offset);
  void SetLargeOffsets(bool large) { type_ = large ? FourCC("co64") : FourCC("stco"); }
  bool HasLargeOffsets() const { return type_ == FourCC("co64"); }
  // Adds `delta` to every offset; switches to 'co64' for good when one reaches 0xFFFFFFFF.
  int32_t ShiftOffsets(uint64_t delta);
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(offsets_.size()); }
  uint64_t GetOffset(uint32_t index) const { return index < offsets_.size() ? offsets_[index] : 0; }
  void Reset() {
    offsets_.clear();
    largest_ = 0;
  }

 private:
  std::vector<uint64_t> offsets_;
  uint64_t largest_ = 0;
};

// 'stss' (and 'stps'): numbers of the sync samples. Without entries the box is absent from the
// file (size 0), unless it is required: a video track with samples of which none is a sync
// sample writes an empty table, since an absent box would mean every sample is a sync sample.
class CMP4SyncSampleAtom : public CMP4FullAtom {
 public:
  explicit CMP4SyncSampleAtom(const MP4TreeContext* context, uint32_t type = FourCC("stss"))
      : CMP4FullAtom(context, type) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  int32_t AddSyncSample(uint32_t sampleNumber);
  void SetWrittenWhenEmpty(bool written) { writtenWhenEmpty_ = written; }
  // False when the box is absent from the file.
  bool IsWritten() const { return !sampleNumbers_.empty() || writtenWhenEmpty_; }
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(sampleNumbers_.size()); }
  bool Contains(uint32_t sampleNumber) const;
  void Reset() {
    sampleNumbers_.clear();
    writtenWhenEmpty_ = false;
  }

 private:
  std::vector<uint32_t> sampleNumbers_;
  bool writtenWhenEmpty_ = false;
};

class CMP4PartialSyncSampleAtom : public CMP4SyncSampleAtom {
 public:
  explicit CMP4PartialSyncSampleAtom(const MP4TreeContext* context)
      : CMP4SyncSampleAtom(context, FourCC("stps")) {}
};

// 'sdtp': one dependency byte per sample; absent (size 0) without entries.
class CMP4PicTypeAtom : public CMP4FullAtom {
 public:
  explicit CMP4PicTypeAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("sdtp")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  // The byte for the engine's dependency code: 0 unknown, 1 intra, 2 referenced, 3 not referenced.
  int32_t AddSample(uint32_t dependencyCode);
  int32_t AddEntry(uint8_t flags);
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(bytes_.size()); }
  const uint8_t* GetEntries() const { return bytes_.data(); }
  void Reset() { bytes_.clear(); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace mp4box
