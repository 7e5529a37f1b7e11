/*
 * Builds and reads the children of the movie box and works out its size. CreateChild serves both
 * ways of making a child: a null source builds a new box, any other source is read. Tracks go
 * through AddTrack, which enters each one in tracks_ for lookup and in the child list for
 * ownership, so the two must change together. CalculateSize acts on the reservation that
 * ReserveSpace records in reservedSize_, and does nothing extra while that is 0.
 */
#include "boxes/movie/movie_atom.h"

#include <new>

#include "boxes/metadata/asset_information_atom.h"
#include "boxes/movie/extended_atom.h"
#include "boxes/movie/free_space_atom.h"
#include "boxes/protection/protection_sys_spec_header_atom.h"

namespace mp4box {

// The index in `types` is the order of the children, and the caller's array needs room for two
// entries.
size_t CMP4MovieAtom::GetDefaultChildTypes(uint32_t* types) const {
  types[0] = FourCC("mvhd");
  // Encrypted output names its protection system right after the movie header.
  if (Settings().compatibilityProfile != 9) return 1;
  types[1] = FourCC("pssh");
  return 2;
}

int32_t CMP4MovieAtom::CreateChild(uint32_t type, const ChildSource* source) {
  switch (type) {
    case FourCC("mvhd"): return MakeChild(&movieHeader_, source);
    case FourCC("iods"): return MakeChild(&objectDescriptor_, source);
    case FourCC("mvex"): return MakeChild(&movieExtends_, source);
    case FourCC("trak"): return AddTrack(-1, source);
    case kUuidType: return MakeChild<CMP4ExtendedAtom>(nullptr, source);
    case FourCC("ainf"): return MakeChild<CAssetInformationAtom>(nullptr, source);
    case FourCC("meta"): return source ? ReadMeta(*source) : AddMeta();
    case FourCC("pssh"): {
      // Further systems of a file read stay in the child list only.
      CProtectionSysSpecHeaderAtom* further = nullptr;
      return MakeChild(protectionHeader_ != nullptr && source != nullptr ? &further : &protectionHeader_, source);
    }
    default: return kUnhandledChild;
  }
}

// Lists the tracks that exist at this moment; GetTrack adds the ones it creates later.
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
  // CreateChild passes -1, which leaves the track's own ID alone; a requested ID needs a track
  // header to hold it.
  if (status < 0 || (trackId >= 0 && track->GetTrackHeader() == nullptr)) {
    delete track;
    return status < 0 ? status : kNoMemory;
  }
  if (trackId >= 0) track->GetTrackHeader()->SetTrackID(static_cast<uint32_t>(trackId));
  // Sony PCM output keeps track 1 first, right after the movie header.
  const bool front = Settings().bIsSonyPcm && trackId == 1;
  const size_t place = front ? 0 : tracks_.size();
  // The insertion can throw, so it comes before the child list takes the track, while deleting it
  // here is still right.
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
  // With 23008 bytes reserved, 12000 bytes of other content and an 8-byte 'free' header, the
  // payload becomes 11000.
  const uint64_t others = size_ - free->GetSize();
  if (others + free->GetHeaderSize() > reservedSize_) return kSizeMismatch;
  free->SetDataSize(reservedSize_ - others - free->GetHeaderSize(), false);
  // The sizes are summed again because the 'free' box has just changed.
  status = CMP4ContainerAtom::CalculateSize();
  return status >= 0 && size_ != reservedSize_ ? kSizeMismatch : status;
}

}  // namespace mp4box
