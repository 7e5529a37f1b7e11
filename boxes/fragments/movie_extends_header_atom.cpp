#include "boxes/fragments/movie_extends_header_atom.h"

namespace mp4box {

namespace {
constexpr uint64_t kClockRate = 10000000;  // 100-ns units per second
}  // namespace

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

}  // namespace mp4box
