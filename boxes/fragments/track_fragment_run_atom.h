// The track fragment run 'trun': the samples of one run of a track fragment, with the rules by
// which values all its samples share move out of the per-sample table (fragment_defaults.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"
#include "boxes/fragments/fragment_flags.h"

namespace mp4box {

struct TrackRunEntry {
  uint32_t duration;  // media ticks
  uint32_t size;      // bytes
  uint32_t flags;     // sample_flags
  // Ticks from the decode time; the bits of a signed value (a negative one makes the run
  // version 1).
  uint32_t compositionOffset;
};

class CTrackFragmentRunAtom : public CMP4FullAtom {
 public:
  // A run carries no field until its flags say so; runs of the writer start with
  // kTrunNewRunFlags (CTrackFragmentAtom::AddTrackFragmentRun).
  explicit CTrackFragmentRunAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("trun")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  // Appends a sample; kNoMemory when it cannot be kept, kInvalid past 2^32 - 1 samples.
  int32_t AddSample(const TrackRunEntry& entry);
  // Clears the per-sample flags of values every sample shares and keeps them as the run's
  // defaults; the first sample's flags go to first_sample_flags when only they differ, and
  // composition offsets are written when any is non-zero. Runs of compatibility profiles 9
  // and 10, and runs that do not hold every sample's values, are left as they are.
  int32_t FactorDefaults();
  // Writes `field` (one of kTrunSampleDuration, kTrunSampleSize, kTrunSampleFlags) per sample
  // again, for a run whose shared value no 'tfhd' default holds.
  void RestorePerSample(uint32_t field);

  uint32_t GetSampleCount() const { return sampleCount_; }
  // The samples as added or read; empty for a run read without per-sample fields, and a field
  // the run read does not carry is 0 (its value is a 'tfhd' or 'trex' default).
  const std::vector<TrackRunEntry>& GetEntries() const { return entries_; }
  // True when the run holds every sample's duration, size and flags (always, for a run built
  // by AddSample); only then can its values move between the run and the defaults.
  bool HoldsSamples() const { return holdsSamples_; }
  int32_t GetDataOffset() const { return dataOffset_; }
  void SetDataOffset(int32_t offset) { dataOffset_ = offset; }
  uint32_t GetFirstSampleFlags() const { return firstSampleFlags_; }
  // Sum of the sizes of the samples: the bytes of the run's data.
  uint64_t GetTotalSize() const { return totalSize_; }
  // The values the samples share, valid where FactorDefaults cleared the per-sample flag.
  uint32_t GetDefault(uint32_t field) const;

 private:
  // Bytes of one sample's fields under the current flags.
  uint64_t EntryWidth() const;

  uint32_t sampleCount_ = 0;
  int32_t dataOffset_ = 0;
  uint32_t firstSampleFlags_ = 0;
  std::vector<TrackRunEntry> entries_;
  uint32_t defaultDuration_ = 0;
  uint32_t defaultSize_ = 0;
  uint32_t defaultFlags_ = 0;
  uint64_t totalSize_ = 0;
  bool holdsSamples_ = true;
};

}  // namespace mp4box
