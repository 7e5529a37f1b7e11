#include "boxes/movie/container_atoms.h"

#include <algorithm>
#include <cmath>

#include "boxes/core/safe_vector.h"

namespace mp4box {

namespace {

bool HasEditByDefault(const mp4_box_settings& s) {
  return s.bISForSonyPSP || s.bIsSonyPcm || s.bIsQuickTimeFormat || s.bIsFlashFormat;
}

}  // namespace

// ---- 'edts' ----

size_t CMP4EditAtom::GetDefaultChildTypes(uint32_t* types) const {
  types[0] = FourCC("elst");
  return 1;
}

int32_t CMP4EditAtom::CreateChild(uint32_t type, const ChildSource* source) {
  if (type == FourCC("elst")) return MakeChild(&editList_, source);
  return kUnhandledChild;
}

// ---- 'tref' ----

int32_t CMP4TrackReferenceAtom::CreateChild(uint32_t type, const ChildSource* source) {
  if (type != FourCC("mpod") && type != FourCC("sync")) return kUnhandledChild;
  CMP4TrackReferenceTypeAtom* reference = nullptr;
  int32_t status = MakeChild(&reference, source);
  if (status >= 0) reference->SetType(type);
  return status;
}

// ---- 'dinf' ----

size_t CMP4DataInformationAtom::GetDefaultChildTypes(uint32_t* types) const {
  types[0] = FourCC("dref");
  return 1;
}

int32_t CMP4DataInformationAtom::CreateChild(uint32_t type, const ChildSource* source) {
  if (type == FourCC("dref")) return MakeChild(&dataReference_, source);
  return kUnhandledChild;
}

// ---- 'stbl' ----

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

int32_t CMP4SampleTableAtom::CheckLargeOffset(uint64_t offset) {
  if (offset < 0xFFFFFFFFu) return kOk;
  int32_t status = Require(&chunkOffset_, FourCC("co64"));
  if (status >= 0) chunkOffset_->SetLargeOffsets(true);
  return status;
}

int32_t CMP4SampleTableAtom::ShiftChunkOffsets(uint64_t delta) {
  return chunkOffset_ != nullptr ? chunkOffset_->ShiftOffsets(delta) : kOk;
}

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
  carriedError_ = 0.0;
}

bool CMP4SampleTableAtom::IsSyncSample(uint32_t n) const {
  if (syncSample_ == nullptr || !syncSample_->IsWritten()) return true;
  return syncSample_->Contains(n);
}

// ---- 'minf' ----

size_t CMP4MediaInformationAtom::GetDefaultChildTypes(uint32_t* types) const {
  size_t n = 0;
  types[n++] = FourCC("vmhd");
  if (Settings().bIsQuickTimeFormat) types[n++] = FourCC("hdlr");
  types[n++] = FourCC("dinf");
  types[n++] = FourCC("stbl");
  return n;
}

int32_t CMP4MediaInformationAtom::CreateChild(uint32_t type, const ChildSource* source) {
  int32_t status = kUnhandledChild;
  switch (type) {
    case FourCC("vmhd"):
    case FourCC("smhd"):
    case FourCC("sthd"):
    case FourCC("gmhd"):
    case FourCC("nmhd"):
      status = MakeChild(&header_, source);
      if (status == kOk && source != nullptr) status = ReadSampleEntries(true);
      return status;
    case FourCC("dinf"): return MakeChild(&dataInformation_, source);
    case FourCC("hdlr"): return MakeChild(&dataHandler_, source);
    case FourCC("stbl"): {
      CMP4SampleTableAtom* table = nullptr;
      status = MakeChild(&table, source);
      if (status < 0) return status;
      // A table lacking one of its four required boxes is not kept, unless reading already
      // marked it unusable.
      const bool complete = table->GetSampleDescription() && table->GetTimeToSample() &&
                            table->GetSampleToChunk() && table->GetChunkOffset();
      if (!complete && table->GetValidity()) {
        RemoveChild(table);
        return kNothingToDo;
      }
      DropChild(&sampleTable_);
      sampleTable_ = table;
      if (status == kOk && source != nullptr) status = ReadSampleEntries(false);
      return status;
    }
    default: return status;
  }
}

// The sample entries of a description read from a file are parsed once the track kind is
// known, that is once both the media information header and the sample table are read.
// Entries that cannot be parsed for the track kind make the track unusable, not the file.
int32_t CMP4MediaInformationAtom::ReadSampleEntries(bool headerReadLast) {
  CMP4SampleDescriptionAtom* description = sampleTable_ ? sampleTable_->GetSampleDescription() : nullptr;
  if (header_ == nullptr || description == nullptr) return kOk;
  uint32_t handlerType = 0;
  switch (header_->GetType()) {
    case FourCC("vmhd"): handlerType = FourCC("vide"); break;
    case FourCC("smhd"): handlerType = FourCC("soun"); break;
    case FourCC("nmhd"): handlerType = FourCC("odsm"); break;
    case FourCC("sthd"): handlerType = FourCC("subt"); break;
    // A 'gmhd' read here keeps none of its children, so only one read after the table is
    // taken for the timecode header it stands for.
    case FourCC("gmhd"): handlerType = headerReadLast ? FourCC("tmcd") : 0; break;
    default: break;
  }
  if (handlerType == 0) return kOk;
  const int32_t status = description->ReadEntries(handlerType);
  if (status == kUnhandledChild || status == kNothingToDo || status == kOverrun) {
    sampleTable_->MarkUnusable();
    return kOk;
  }
  return status;
}

int32_t CMP4MediaInformationAtom::SetMediaHandler(uint32_t code) {
  if (header_ == nullptr) {
    int32_t status = CreateChild(FourCC("vmhd"), nullptr);
    if (status < 0) return status;
  }
  header_->SetHandlerType(code);
  if (sampleTable_ != nullptr) sampleTable_->SetHandlerType(code);
  return dataHandler_ != nullptr ? dataHandler_->SetHandlerForType(FourCC("alis"), 0) : kOk;
}

// ---- 'mdia' ----

size_t CMP4MediaAtom::GetDefaultChildTypes(uint32_t* types) const {
  types[0] = FourCC("mdhd");
  types[1] = FourCC("hdlr");
  types[2] = FourCC("minf");
  return 3;
}

int32_t CMP4MediaAtom::CreateChild(uint32_t type, const ChildSource* source) {
  switch (type) {
    case FourCC("mdhd"): return MakeChild(&mediaHeader_, source);
    case FourCC("hdlr"): return MakeChild(&handler_, source);
    case FourCC("minf"): return MakeChild(&mediaInformation_, source);
    default: return kUnhandledChild;
  }
}

// ---- 'trak' ----

size_t CMP4TrackAtom::GetDefaultChildTypes(uint32_t* types) const {
  size_t n = 0;
  types[n++] = FourCC("tkhd");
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
  return GetHandler() ? static_cast<int32_t>(GetHandler()->GetHandlerType()) : 0;
}

uint32_t CMP4TrackAtom::GetMediaTimescale() const {
  return GetMediaHeader() ? GetMediaHeader()->GetTimescale() : 0;
}

uint32_t CMP4TrackAtom::GetSampleRateOrTimescale() const {
  const SampleEntryRecord* entry = GetSampleEntry(1);
  if (entry == nullptr) return 1;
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

// ---- 'moov' ----

size_t CMP4MovieAtom::GetDefaultChildTypes(uint32_t* types) const {
  types[0] = FourCC("mvhd");
  return 1;
}

int32_t CMP4MovieAtom::CreateChild(uint32_t type, const ChildSource* source) {
  switch (type) {
    case FourCC("mvhd"): return MakeChild(&movieHeader_, source);
    case FourCC("iods"): return MakeChild(&objectDescriptor_, source);
    case FourCC("mvex"): return MakeChild(&movieExtends_, source);
    case FourCC("trak"): return AddTrack(-1, source);
    default: return kUnhandledChild;
  }
}

int32_t CMP4MovieAtom::AddObjectDescriptor() {
  if (objectDescriptor_ != nullptr) return kOk;
  int32_t status = CreateChild(FourCC("iods"), nullptr);
  for (size_t i = 0; status >= 0 && i < tracks_.size(); ++i) {
    if (tracks_[i]->GetTrackHeader()) status = objectDescriptor_->AddTrackID(tracks_[i]->GetTrackHeader()->GetTrackID());
  }
  return status;
}

int32_t CMP4MovieAtom::AddTrack(int64_t trackId, const ChildSource* source) {
  CMP4TrackAtom* track = new (std::nothrow) CMP4TrackAtom(context_);
  if (track == nullptr) return kNoMemory;
  int32_t status = BuildOrRead(*track, source);
  if (status < 0 || (trackId >= 0 && track->GetTrackHeader() == nullptr)) {
    delete track;
    return status < 0 ? status : kNoMemory;
  }
  if (trackId >= 0) track->GetTrackHeader()->SetTrackID(static_cast<uint32_t>(trackId));
  // Sony PCM output keeps track 1 first, right after the movie header.
  const bool front = Settings().bIsSonyPcm && trackId == 1;
  const size_t place = front ? 0 : tracks_.size();
  try {
    tracks_.insert(tracks_.begin() + static_cast<std::ptrdiff_t>(place), track);
  } catch (const std::bad_alloc&) {
    delete track;
    return kNoMemory;
  }
  int32_t added = front ? InsertChildAt(children_.empty() ? 0 : 1, track) : AddChild(track);
  if (added < 0) {
    tracks_.erase(tracks_.begin() + static_cast<std::ptrdiff_t>(place));
    return added;
  }
  if (tracks_.size() == 1) cursor_ = 0;
  return status;
}

int32_t CMP4MovieAtom::CalculateSize() {
  int32_t status = CMP4ContainerAtom::CalculateSize();
  if (status < 0 || reservedSize_ == 0 || size_ == reservedSize_) return status;
  auto* free = static_cast<CMP4FreeSpaceAtom*>(FindChild(FourCC("free")));
  if (free == nullptr) return kSizeMismatch;
  const uint64_t others = size_ - free->GetSize();
  if (others + free->GetHeaderSize() > reservedSize_) return kSizeMismatch;
  free->SetDataSize(reservedSize_ - others - free->GetHeaderSize(), false);
  status = CMP4ContainerAtom::CalculateSize();
  return status >= 0 && size_ != reservedSize_ ? kSizeMismatch : status;
}

}  // namespace mp4box
