/*
 * Builds the child list of a track fragment and keeps a direct pointer to each child that occurs
 * once. Parsed children arrive through CreateChild, while writers use the Add methods and
 * SetDecodeTime, which also take care of placement and initial values. Runs may repeat, so they
 * have no pointer member and are looked up by position.
 */
#include "boxes/fragments/track_fragment_atom.h"

#include <new>

#include "boxes/fragments/child_lookup.h"
#include "boxes/fragments/fragment_flags.h"

namespace mp4box {

size_t CTrackFragmentAtom::GetDefaultChildTypes(uint32_t* types) const {
  // Creating the 'tfhd' by default gives AddTrackFragment of the 'moof' a header to put the track
  // id in.
  types[0] = FourCC("tfhd");
  return 1;
}

int32_t CTrackFragmentAtom::CreateChild(uint32_t type, const ChildSource* source) {
  switch (type) {
    case FourCC("tfhd"): return MakeChild(&header_, source);
    case FourCC("tfdt"): return MakeChild(&decodeTime_, source);
    case FourCC("sdtp"): return MakeChild(&dependency_, source);
    case FourCC("trik"): return MakeChild(&trickPlay_, source);
    case FourCC("subs"): return MakeChild(&subSamples_, source);
    case FourCC("senc"): return MakeChild(&encryption_, source);
    case FourCC("saiz"): return MakeChild(&auxSizes_, source);
    case FourCC("saio"): return MakeChild(&auxOffsets_, source);
    case FourCC("trun"): {
      // The slot is local because a fragment may hold several runs; the members above each stand
      // for a single box.
      CTrackFragmentRunAtom* run = nullptr;
      return MakeChild(&run, source);
    }
    default: return kUnhandledChild;
  }
}

int32_t CTrackFragmentAtom::SetDecodeTime(uint64_t time) {
  // A box that already exists, parsed or added, keeps its place and only has its time updated.
  if (decodeTime_ == nullptr) {
    CTrackFragmentDecodeTimeAtom* box = new (std::nothrow) CTrackFragmentDecodeTimeAtom(context_);
    if (box == nullptr) return kNoMemory;
    const int32_t status = InsertChildAfter(box, FourCC("tfhd"));
    if (status < 0) return status;
    // Set only after the insertion has succeeded, so decodeTime_ does not point at a box outside
    // the child list.
    decodeTime_ = box;
  }
  decodeTime_->SetBaseMediaDecodeTime(time);
  return kOk;
}

int32_t CTrackFragmentAtom::AddTrackFragmentRun(CTrackFragmentRunAtom** run) {
  CTrackFragmentRunAtom* box = nullptr;
  int32_t status = MakeChild(&box, nullptr);
  if (status < 0) return status;
  // Only runs added here get these flags; a run made through CreateChild is not given them.
  box->SetFlags(kTrunNewRunFlags);
  if (run != nullptr) *run = box;
  return status;
}

int32_t CTrackFragmentAtom::AddTrickPlay(CTrickPlayBox** trickPlay) {
  CTrickPlayBox* box = new (std::nothrow) CTrickPlayBox(context_);
  if (box == nullptr) return kNoMemory;
  // The new box goes in before the old one is dropped, so a failed insertion leaves the existing
  // 'trik' in place. MakeChild would not do here, as it puts the box at the end of the list.
  const int32_t status = InsertChildAfter(box, FourCC("trun"));
  if (status < 0) return status;
  // Must come before the assignment, because trickPlay_ is still the only handle on the old box.
  DropChild(&trickPlay_);
  trickPlay_ = box;
  if (trickPlay != nullptr) *trickPlay = box;
  return kOk;
}

int32_t CTrackFragmentAtom::AddSubSampleInformation(CSubSampleInformationAtom** subSamples) {
  int32_t status = MakeChild(&subSamples_, nullptr);
  if (status >= 0 && subSamples != nullptr) *subSamples = subSamples_;
  return status;
}

int32_t CTrackFragmentAtom::AddSampleDependency(CMP4PicTypeAtom** dependency) {
  int32_t status = MakeChild(&dependency_, nullptr);
  if (status >= 0 && dependency != nullptr) *dependency = dependency_;
  return status;
}

// All three out pointers must be non-null, unlike the optional ones of the other Add methods, and
// they are written only on success.
int32_t CTrackFragmentAtom::AddSampleEncryption(CSampleEncryptionAtom** senc, CSampleAuxInfoSizesAtom** saiz,
                                                CSampleAuxiliaryInformationOffsetsAtom** saio) {
  // Each box is made only if the one before it succeeded. After a failure the boxes already made
  // stay in the fragment.
  int32_t status = MakeChild(&encryption_, nullptr);
  if (status >= 0) status = MakeChild(&auxSizes_, nullptr);
  if (status >= 0) status = MakeChild(&auxOffsets_, nullptr);
  if (status < 0) return status;
  auxSizes_->SetAuxInfoType(FourCC("cenc"), 0);
  auxOffsets_->SetAuxInfoType(FourCC("cenc"), 0);
  *senc = encryption_;
  *saiz = auxSizes_;
  *saio = auxOffsets_;
  return kOk;
}

CTrackFragmentRunAtom* CTrackFragmentAtom::GetTrackRun(size_t n) const {
  // The cast holds because CreateChild and AddTrackFragmentRun both make 'trun' children as
  // CTrackFragmentRunAtom.
  return static_cast<CTrackFragmentRunAtom*>(FindNthChild(*this, FourCC("trun"), n));
}

}  // namespace mp4box
