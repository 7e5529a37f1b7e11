// Moving per-sample values out of a track fragment: a run drops the per-sample values all its
// samples share (FactorDefaults), and its 'traf' gives the 'tfhd' the defaults those runs then
// rely on (FillHeaderDefaults). A reader takes a value missing from a run from the 'tfhd', else
// from the track's 'trex', whose defaults stay 0: so a shared value of 0 needs no 'tfhd'
// default, and a run whose shared value the 'tfhd' does not hold writes it per sample again.
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "boxes/core/box_settings.h"
#include "boxes/fragments/fragment_flags.h"
#include "boxes/fragments/track_fragment_atom.h"
#include "boxes/fragments/track_fragment_run_atom.h"

namespace mp4box {

namespace {

// True when every entry from `from` on has the same `field` as the entry at `from`.
bool AllEqual(const std::vector<TrackRunEntry>& entries, uint32_t TrackRunEntry::*field, size_t from) {
  for (size_t i = from + 1; i < entries.size(); ++i) {
    if (entries[i].*field != entries[from].*field) return false;
  }
  return true;
}

}  // namespace

int32_t CTrackFragmentRunAtom::FactorDefaults() {
  // DECE CFF runs are written exactly as the writer filled them.
  if (IsDeceProfile(Settings()) || entries_.empty() || !HoldsSamples()) return kOk;
  const TrackRunEntry& first = entries_[0];
  flags_ &= ~(kTrunSampleDuration | kTrunSampleSize | kTrunSampleFlags | kTrunFirstSampleFlags |
              kTrunCompositionOffset);
  if (AllEqual(entries_, &TrackRunEntry::duration, 0)) {
    defaultDuration_ = first.duration;
  } else {
    flags_ |= kTrunSampleDuration;
  }
  if (AllEqual(entries_, &TrackRunEntry::size, 0)) {
    defaultSize_ = first.size;
  } else {
    flags_ |= kTrunSampleSize;
  }
  if (AllEqual(entries_, &TrackRunEntry::flags, 0)) {
    defaultFlags_ = first.flags;
  } else if (AllEqual(entries_, &TrackRunEntry::flags, 1)) {
    // Typically a sync sample followed by non-sync samples.
    flags_ |= kTrunFirstSampleFlags;
    firstSampleFlags_ = first.flags;
    defaultFlags_ = entries_[1].flags;
  } else {
    flags_ |= kTrunSampleFlags;
  }
  // No default can hold a composition offset: equal offsets are dropped only when they are 0.
  if (!AllEqual(entries_, &TrackRunEntry::compositionOffset, 0) || first.compositionOffset != 0) {
    flags_ |= kTrunCompositionOffset;
  }
  return kOk;
}

int32_t CTrackFragmentAtom::FillHeaderDefaults() {
  if (header_ == nullptr) return kNoMemory;
  // A run read without its samples relies on the 'tfhd' as it was read.
  for (size_t i = 0; CTrackFragmentRunAtom* run = GetTrackRun(i); ++i) {
    if (!run->HoldsSamples()) return kOk;
  }
  for (size_t i = 0; CTrackFragmentRunAtom* run = GetTrackRun(i); ++i) {
    int32_t status = run->FactorDefaults();
    if (status < 0) return status;
  }
  header_->ClearSampleDefaults();
  for (uint32_t field : {kTrunSampleDuration, kTrunSampleSize, kTrunSampleFlags}) {
    // The first run relying on a default gives it; runs with another value write theirs.
    bool found = false;
    uint32_t value = 0;
    for (size_t i = 0; CTrackFragmentRunAtom* run = GetTrackRun(i); ++i) {
      if ((run->GetFlags() & field) || run->GetSampleCount() == 0) continue;
      if (!found) {
        found = true;
        value = run->GetDefault(field);
      } else if (run->GetDefault(field) != value) {
        run->RestorePerSample(field);
      }
    }
    if (!found || value == 0) continue;
    if (field == kTrunSampleDuration) header_->SetDefaultSampleDuration(value);
    if (field == kTrunSampleSize) header_->SetDefaultSampleSize(value);
    if (field == kTrunSampleFlags) header_->SetDefaultSampleFlags(value);
  }
  return kOk;
}

}  // namespace mp4box
