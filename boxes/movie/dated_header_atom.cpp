#include "boxes/movie/dated_header_atom.h"

namespace mp4box {

CMP4DatedHeaderAtom::CMP4DatedHeaderAtom(const MP4TreeContext* context, uint32_t type)
    : CMP4FullAtom(context, type),
      creationTime_(GetMP4Time(*context)),
      modificationTime_(creationTime_) {}

void CMP4DatedHeaderAtom::SetDuration(uint64_t duration) {
  if (duration >= kMax32) version_ = 1;
  duration_ = duration;
}

void CMP4DatedHeaderAtom::ReadDates(BoxReader& reader, uint32_t& middle, bool reservedAfterMiddle) {
  if (version_ == 1) {
    reader.U64(creationTime_);
    reader.U64(modificationTime_);
    reader.U32(middle);
    if (reservedAfterMiddle) reader.Skip(4);
    reader.U64(duration_);
    return;
  }
  uint32_t creation = 0, modification = 0, duration = 0;
  reader.U32(creation);
  reader.U32(modification);
  reader.U32(middle);
  if (reservedAfterMiddle) reader.Skip(4);
  reader.U32(duration);
  creationTime_ = creation;
  modificationTime_ = modification;
  duration_ = duration;
}

void CMP4DatedHeaderAtom::WriteDates(BoxWriter& writer, uint32_t middle, bool reservedAfterMiddle) const {
  if (version_ == 1) {
    writer.U64(creationTime_);
    writer.U64(modificationTime_);
  } else {
    writer.U32(static_cast<uint32_t>(creationTime_));
    writer.U32(static_cast<uint32_t>(modificationTime_));
  }
  writer.U32(middle);
  if (reservedAfterMiddle) writer.U32(0);
  if (version_ == 1) {
    writer.U64(duration_);
  } else {
    writer.U32(static_cast<uint32_t>(duration_));
  }
}

int32_t CMP4DatedHeaderAtom::AddDatesSize(bool reservedAfterMiddle) {
  if (creationTime_ > kMax32 || modificationTime_ > kMax32 || duration_ > kMax32) version_ = 1;
  const uint64_t reserved = reservedAfterMiddle ? 4 : 0;
  return AddToSize((version_ == 1 ? 28 : 16) + reserved);
}

}  // namespace mp4box
