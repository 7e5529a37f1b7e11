/*
 * Builds the children of a track box and answers questions about the track by walking down from
 * them. CreateChild ties the main child types to member pointers, and the shortcuts follow those
 * pointers through the media box to the sample tables. A box missing on the way gives null, zero
 * or an error code, depending on the method, so each result has its own check. AddEdit is the one
 * method here that can add a box outside CreateChild.
 */
#include "boxes/movie/track_atom.h"

#include <cmath>
#include <new>

#include "boxes/movie/extended_atom.h"

namespace mp4box {

namespace {

bool HasEditByDefault(const mp4_box_settings& s) {
  return s.bISForSonyPSP || s.bIsSonyPcm || s.bIsQuickTimeFormat || s.bIsFlashFormat;
}

}  // namespace

size_t CMP4TrackAtom::GetDefaultChildTypes(uint32_t* types) const {
  size_t n = 0;
  types[n++] = FourCC("tkhd");
  // For other formats a new track starts without an edit box, and AddEdit makes it on first use.
  if (HasEditByDefault(Settings())) types[n++] = FourCC("edts");
  types[n++] = FourCC("mdia");
  return n;
}

int32_t CMP4TrackAtom::CreateChild(uint32_t type, const ChildSource* source) {
  switch (type) {
    case FourCC("tkhd"): return MakeChild(&trackHeader_, source);
    case FourCC("edts"): return MakeChild(&edit_, source);
    case FourCC("tref"): return MakeChild(&trackReference_, source);
    case FourCC("mdia"): return MakeChild(&media_, source);
    // No member pointer is kept for these boxes, so this class has no shortcut to them.
    case kUuidType: return MakeChild<CMP4ExtendedAtom>(nullptr, source);
    default: return kUnhandledChild;
  }
}

CMP4MediaHeaderAtom* CMP4TrackAtom::GetMediaHeader() const { return media_ ? media_->GetMediaHeader() : nullptr; }
CMP4HandlerReferenceAtom* CMP4TrackAtom::GetHandler() const { return media_ ? media_->GetHandler() : nullptr; }
CMP4MediaInformationAtom* CMP4TrackAtom::GetMediaInformation() const {
  return media_ ? media_->GetMediaInformation() : nullptr;
}
CMP4SampleTableAtom* CMP4TrackAtom::GetSampleTable() const {
  CMP4MediaInformationAtom* information = GetMediaInformation();
  return information ? information->GetSampleTable() : nullptr;
}
CMP4SampleDescriptionAtom* CMP4TrackAtom::GetSampleDescription() const {
  CMP4SampleTableAtom* table = GetSampleTable();
  return table ? table->GetSampleDescription() : nullptr;
}

int32_t CMP4TrackAtom::GetTrackID() const {
  return trackHeader_ ? static_cast<int32_t>(trackHeader_->GetTrackID()) : kNoMemory;
}

int32_t CMP4TrackAtom::GetHandlerType() const {
  if (media_ == nullptr) return kNoMemory;
  // A media box without a handler gives 0, which keeps that case apart from the error code for a
  // missing media box.
  return GetHandler() ? static_cast<int32_t>(GetHandler()->GetHandlerType()) : 0;
}

uint32_t CMP4TrackAtom::GetMediaTimescale() const {
  return GetMediaHeader() ? GetMediaHeader()->GetTimescale() : 0;
}

uint32_t CMP4TrackAtom::GetSampleRateOrTimescale() const {
  const SampleEntryRecord* entry = GetSampleEntry(1);
  if (entry == nullptr) return 1;
  // A rate of 29.97 gives 30. A rate of zero fails the first test and falls through to the media
  // timescale.
  if (entry->rate > 0.0f && entry->rate < 4294967295.0f) return static_cast<uint32_t>(std::lround(entry->rate));
  return GetMediaTimescale();
}

SampleEntryRecord* CMP4TrackAtom::GetSampleEntry(uint32_t n) const {
  CMP4SampleDescriptionAtom* description = GetSampleDescription();
  return description ? description->GetEntry(n) : nullptr;
}

uint32_t CMP4TrackAtom::GetLastSampleDelta() const {
  CMP4SampleTableAtom* table = GetSampleTable();
  return table && table->GetTimeToSample() ? table->GetTimeToSample()->GetLastDelta() : 0;
}

int64_t CMP4TrackAtom::GetSampleSizeCount() const {
  if (media_ == nullptr) return kNoMemory;
  CMP4SampleTableAtom* table = GetSampleTable();
  // A missing table is reported with another code than the missing media box above.
  if (table == nullptr || table->GetSampleSize() == nullptr) return kNullArgument;
  return table->GetSampleSize()->GetSampleCount();
}

uint64_t CMP4TrackAtom::GetTrackDuration() const { return trackHeader_ ? trackHeader_->GetDuration() : 0; }

int32_t CMP4TrackAtom::SetTrackDuration(uint64_t duration) {
  if (trackHeader_ == nullptr) return kNoMemory;
  trackHeader_->SetDuration(duration);
  return kOk;
}

uint8_t CMP4TrackAtom::GetSampleTableFlag() const {
  CMP4SampleTableAtom* table = GetSampleTable();
  return table ? table->GetValidity() : 0;
}

int32_t CMP4TrackAtom::AddEdit(uint64_t segmentDuration, int64_t mediaTime, uint32_t* index) {
  if (edit_ == nullptr) {
    CMP4EditAtom* edit = new (std::nothrow) CMP4EditAtom(context_);
    if (edit == nullptr) return kNoMemory;
    // Init runs before the box joins the tree, so on failure it can simply be deleted here.
    int32_t status = edit->Init();
    if (status < 0) {
      delete edit;
      return status;
    }
    // Where readers look for it: between the track header and the media box.
    status = InsertChildAfter(edit, FourCC("tkhd"));
    if (status < 0) return status;
    // Set only after the insertion succeeded, so a failed attempt leaves the member null and the
    // next call tries again.
    edit_ = edit;
  }
  CMP4EditListAtom* list = edit_->GetEditList();
  if (list == nullptr) return kNoMemory;
  // Taken before the append, so it is the zero-based position of the new entry: with two edits
  // present it is 2. It is written even when AddEntry then fails.
  if (index != nullptr) *index = list->GetEntryCount();
  return list->AddEntry(segmentDuration, mediaTime, 1, 0);
}

}  // namespace mp4box
