/*
 * Creates and holds the child boxes of a track's sample table and answers questions that need more
 * than one of them. CreateChild fills the typed slots, both when a file is read (source set) and
 * when Require finds a box missing (source null). Slots may stay null, so the methods here test
 * them before use. Once a table overruns its box, valid_ stays 0 until ResetTables.
 */
#include "boxes/sample_tables/sample_table_atom.h"

#include <algorithm>

namespace mp4box {

// The caller's array needs room for eight types: five are listed in every case, three depend on
// the settings.
size_t CMP4SampleTableAtom::GetDefaultChildTypes(uint32_t* types) const {
  const mp4_box_settings& s = Settings();
  size_t n = 0;
  types[n++] = FourCC("stsd");
  types[n++] = FourCC("stts");
  if (s.bIsSonyPcm || s.bIsQuickTimeFormat || s.bIsFlashFormat) {
    types[n++] = FourCC("stss");
    types[n++] = FourCC("sdtp");
  }
  if (s.fragmented) types[n++] = FourCC("ctts");
  types[n++] = FourCC("stsc");
  types[n++] = FourCC("stsz");
  types[n++] = FourCC("stco");
  return n;
}

int32_t CMP4SampleTableAtom::CreateChild(uint32_t type, const ChildSource* source) {
  int32_t status = kUnhandledChild;
  switch (type) {
    case FourCC("stsd"): status = MakeChild(&sampleDescription_, source); break;
    case FourCC("stts"): status = MakeChild(&timeToSample_, source); break;
    case FourCC("stsz"): status = MakeChild(&sampleSize_, source); break;
    case FourCC("stsc"): status = MakeChild(&sampleToChunk_, source); break;
    case FourCC("stco"):
    case FourCC("co64"):
      status = MakeChild(&chunkOffset_, source);
      // One slot serves both offset box types, so a newly created box has to be told which of the
      // two it is.
      if (status >= 0 && source == nullptr) chunkOffset_->SetType(type);
      break;
    case FourCC("ctts"): status = MakeChild(&compositionOffset_, source); break;
    case FourCC("stss"): status = MakeChild(&syncSample_, source); break;
    case FourCC("stps"): status = MakeChild(&partialSyncSample_, source); break;
    case FourCC("sdtp"): status = MakeChild(&sampleDependency_, source); break;
    default: break;
  }
  // A table that does not fit its box makes the track unusable, not the file unreadable.
  if (status == kOverrun && source != nullptr) {
    valid_ = 0;
    status = kOk;
  }
  return status;
}

int32_t CMP4SampleTableAtom::RequireCompositionOffset(CMP4CompositionTimeToSampleAtom** box) {
  int32_t status = Require(&compositionOffset_, FourCC("ctts"));
  *box = compositionOffset_;
  return status;
}

// Walks the offset runs against the duration runs: where both stay constant the first sample
// of the stretch is presented earliest, so one comparison per stretch suffices.
uint64_t CMP4SampleTableAtom::GetEarliestPresentationTime() const {
  if (compositionOffset_ == nullptr || timeToSample_ == nullptr) return 0;
  uint64_t earliest = UINT64_MAX, decode = 0;
  uint32_t deltaRun = 0, delta = 0, deltasLeft = 0;
  for (const MP4SampleRun& offsets : compositionOffset_->GetRuns()) {
    for (uint32_t left = offsets.count; left > 0;) {
      if (deltasLeft == 0) {
        // Run numbers passed here start at 1, hence the increment before the call.
        delta = timeToSample_->GetSampleDelta(++deltaRun, &deltasLeft);
        if (deltasLeft == 0) return earliest == UINT64_MAX ? 0 : earliest;  // more offsets than samples
      }
      // With a constant delta of 10 and offset runs {1 sample, 20} and {2 samples, 0}, the
      // candidates are 0 + 20 and 10 + 0, so the result is 10.
      earliest = std::min(earliest, decode + offsets.value);
      const uint32_t stretch = std::min(left, deltasLeft);
      decode += uint64_t(stretch) * delta;
      left -= stretch;
      deltasLeft -= stretch;
    }
  }
  return earliest == UINT64_MAX ? 0 : earliest;
}

int32_t CMP4SampleTableAtom::CheckLargeOffset(uint64_t offset) {
  // The limit value 0xFFFFFFFF itself already counts as large.
  if (offset < 0xFFFFFFFFu) return kOk;
  int32_t status = Require(&chunkOffset_, FourCC("co64"));
  // Needed even though 'co64' was requested above: Require returns an existing 'stco' box
  // unchanged.
  if (status >= 0) chunkOffset_->SetLargeOffsets(true);
  return status;
}

int32_t CMP4SampleTableAtom::ShiftChunkOffsets(uint64_t delta) {
  return chunkOffset_ != nullptr ? chunkOffset_->ShiftOffsets(delta) : kOk;
}

// The boxes stay in their slots and only their contents go; the sample description is left as it
// is.
void CMP4SampleTableAtom::ResetTables() {
  if (timeToSample_) timeToSample_->Reset();
  if (syncSample_) syncSample_->Reset();
  if (partialSyncSample_) partialSyncSample_->Reset();
  if (sampleToChunk_) sampleToChunk_->Reset();
  if (sampleSize_) sampleSize_->Reset();
  if (chunkOffset_) chunkOffset_->Reset();
  if (compositionOffset_) compositionOffset_->Reset();
  if (sampleDependency_) sampleDependency_->Reset();
  valid_ = 1;
  // Otherwise the rounding error of the previous file would shift the first deltas of the next
  // one.
  carriedError_ = 0.0;
}

bool CMP4SampleTableAtom::IsSyncSample(uint32_t n) const {
  if (syncSample_ == nullptr || !syncSample_->IsWritten()) return true;
  return syncSample_->Contains(n);
}

}  // namespace mp4box
