// The sync sample box 'stss' and the partial sync sample box 'stps', which shares its table.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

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

}  // namespace mp4box
