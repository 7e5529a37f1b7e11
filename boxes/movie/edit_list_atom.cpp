#include "boxes/movie/edit_list_atom.h"

#include "boxes/core/safe_vector.h"

namespace mp4box {

namespace {
bool NeedsVersion1(const MP4EditEntry& e) {
  return e.segmentDuration > 0xFFFFFFFFu || e.mediaTime < INT32_MIN || e.mediaTime > INT32_MAX;
}
}  // namespace

int32_t CMP4EditListAtom::AddEntry(uint64_t segmentDuration, int64_t mediaTime, uint16_t rateInteger,
                                   uint16_t rateFraction) {
  if (entries_.size() >= 0xFFFFFFFFu) return kInvalid;
  return TryPush(entries_, MP4EditEntry{segmentDuration, mediaTime, rateInteger, rateFraction});
}

int32_t CMP4EditListAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  uint32_t count = 0;
  reader.U32(count);
  if (!reader.Fits(count, version_ == 1 ? 20 : 12)) return reader.Finish();
  std::vector<MP4EditEntry> entries;
  const int32_t status = TryResize(entries, count);
  if (status < 0) return status;
  for (MP4EditEntry& e : entries) {
    if (version_ == 1) {
      uint64_t mediaTime = 0;
      reader.U64(e.segmentDuration);
      reader.U64(mediaTime);
      e.mediaTime = static_cast<int64_t>(mediaTime);
    } else {
      uint32_t duration = 0, mediaTime = 0;
      reader.U32(duration);
      reader.U32(mediaTime);
      e.segmentDuration = duration;
      e.mediaTime = static_cast<int32_t>(mediaTime);
    }
    reader.U16(e.rateInteger);
    reader.U16(e.rateFraction);
  }
  entries_.swap(entries);
  return reader.Finish();
}

int32_t CMP4EditListAtom::CalculateSize() {
  for (const MP4EditEntry& e : entries_) {
    if (NeedsVersion1(e)) version_ = 1;
  }
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(4 + uint64_t(entries_.size()) * (version_ == 1 ? 20 : 12));
}

int32_t CMP4EditListAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(static_cast<uint32_t>(entries_.size()));
  for (const MP4EditEntry& e : entries_) {
    if (version_ == 1) {
      writer.U64(e.segmentDuration);
      writer.U64(static_cast<uint64_t>(e.mediaTime));
    } else {
      writer.U32(static_cast<uint32_t>(e.segmentDuration));
      writer.U32(static_cast<uint32_t>(e.mediaTime));
    }
    writer.U16(e.rateInteger);
    writer.U16(e.rateFraction);
  }
  return FinishWrite(writer);
}

}  // namespace mp4box
