#include "boxes/fragments/movie_extends_header_atom.h"

#include <algorithm>

#include "boxes/fragments/child_lookup.h"

namespace mp4box {

namespace {
constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr uint64_t kClockRate = 10000000;  // 100-ns units per second
}  // namespace

// ---- 'trex' ----

int32_t CTrackExtendsAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  reader.U32(trackId_);
  reader.U32(defaultSampleDescriptionIndex_);
  reader.U32(defaultSampleDuration_);
  reader.U32(defaultSampleSize_);
  reader.U32(defaultSampleFlags_);
  return reader.Finish();
}

int32_t CTrackExtendsAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(20);
}

int32_t CTrackExtendsAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  const uint32_t fields[5] = {trackId_, defaultSampleDescriptionIndex_, defaultSampleDuration_,
                              defaultSampleSize_, defaultSampleFlags_};
  writer.U32Array(fields, 5);
  return FinishWrite(writer);
}

// ---- 'mehd' ----

int32_t CMovieExtendsHeaderAtom::SetDurationFromClock(int64_t clock, uint32_t timescale) {
  if (clock < 0) return kInvalid;
  const unsigned __int128 duration = static_cast<unsigned __int128>(clock) * timescale / kClockRate;
  if (duration > UINT64_MAX) return kInvalid;
  fragmentDuration_ = static_cast<uint64_t>(duration);
  return kOk;
}

int32_t CMovieExtendsHeaderAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  if (version_ == 1) {
    reader.U64(fragmentDuration_);
  } else {
    uint32_t duration = 0;
    reader.U32(duration);
    fragmentDuration_ = duration;
  }
  return reader.Finish();
}

int32_t CMovieExtendsHeaderAtom::CalculateSize() {
  // A version 0 box cannot hold a longer duration, and switching would grow its parent.
  if (version_ == 0 && fragmentDuration_ > kMax32) return kInvalid;
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(version_ == 1 ? 8 : 4);
}

int32_t CMovieExtendsHeaderAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  if (version_ == 1) {
    writer.U64(fragmentDuration_);
  } else {
    writer.U32(static_cast<uint32_t>(fragmentDuration_));
  }
  return FinishWrite(writer);
}

// ---- 'mvex' ----

int32_t CMovieExtendsAtom::CreateChild(uint32_t type, const ChildSource* source) {
  if (type == FourCC("mehd")) return MakeChild(&header_, source);
  if (type == FourCC("trex")) {
    CTrackExtendsAtom* trackExtends = nullptr;
    return MakeChild(&trackExtends, source);
  }
  return kUnhandledChild;
}

int32_t CMovieExtendsAtom::AddMovieExtendsHeader(CMovieExtendsHeaderAtom** header) {
  int32_t status = CreateChild(FourCC("mehd"), nullptr);
  if (status < 0) return status;
  // ISO/IEC 14496-12 lists the header before the track defaults.
  std::rotate(children_.begin(), children_.end() - 1, children_.end());
  if (header != nullptr) *header = header_;
  return status;
}

int32_t CMovieExtendsAtom::AddTrackExtends(uint32_t trackId, CTrackExtendsAtom** trackExtends) {
  CTrackExtendsAtom* box = nullptr;
  int32_t status = MakeChild(&box, nullptr);
  if (status < 0) return status;
  box->SetTrackID(trackId);
  if (trackExtends != nullptr) *trackExtends = box;
  return status;
}

CTrackExtendsAtom* CMovieExtendsAtom::FindTrackExtends(uint32_t trackId) const {
  return FindTrackChild<CTrackExtendsAtom>(*this, FourCC("trex"), trackId);
}

}  // namespace mp4box
