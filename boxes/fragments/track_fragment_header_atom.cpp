/*
 * Reads, sizes and writes the fields of a track fragment header, whose presence depends on the box
 * flags. A setter stores its value and raises its flag; the same flags then decide what
 * CalculateSize counts and what Write emits, so the size has to be computed after the last change
 * to them. Read takes the flags from the stream first and lets them select the fields that follow.
 */
#include "boxes/fragments/track_fragment_header_atom.h"

namespace mp4box {

void CTrackFragmentHeaderAtom::SetBaseDataOffset(uint64_t offset) {
  baseDataOffset_ = offset;
  flags_ |= kTfhdBaseDataOffset;
}

void CTrackFragmentHeaderAtom::SetSampleDescriptionIndex(uint32_t index) {
  sampleDescriptionIndex_ = index;
  flags_ |= kTfhdSampleDescriptionIndex;
}

void CTrackFragmentHeaderAtom::SetDefaultSampleDuration(uint32_t duration) {
  defaultSampleDuration_ = duration;
  flags_ |= kTfhdDefaultDuration;
}

void CTrackFragmentHeaderAtom::SetDefaultSampleSize(uint32_t size) {
  defaultSampleSize_ = size;
  flags_ |= kTfhdDefaultSize;
}

void CTrackFragmentHeaderAtom::SetDefaultSampleFlags(uint32_t flags) {
  defaultSampleFlags_ = flags;
  flags_ |= kTfhdDefaultFlags;
}

// Passes each field by reference, so Read can fill it through the same walk that sizes and writes
// it. The 64-bit base data offset comes before these words and is handled by the callers.
template <class Fn>
void CTrackFragmentHeaderAtom::ForEachOptionalWord(Fn fn) {
  fn(kTfhdSampleDescriptionIndex, sampleDescriptionIndex_);
  fn(kTfhdDefaultDuration, defaultSampleDuration_);
  fn(kTfhdDefaultSize, defaultSampleSize_);
  fn(kTfhdDefaultFlags, defaultSampleFlags_);
}

int32_t CTrackFragmentHeaderAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  reader.U32(trackId_);
  // A field whose flag is clear keeps the value it had.
  if (flags_ & kTfhdBaseDataOffset) reader.U64(baseDataOffset_);
  ForEachOptionalWord([&](uint32_t flag, uint32_t& field) {
    if (flags_ & flag) reader.U32(field);
  });
  return reader.Finish();
}

int32_t CTrackFragmentHeaderAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  if (status < 0) return status;
  // Starts with the track ID; with a base data offset and a default duration the payload is 4 + 8
  // + 4 = 16 bytes.
  uint64_t payload = 4;
  if (flags_ & kTfhdBaseDataOffset) payload += 8;
  ForEachOptionalWord([&](uint32_t flag, uint32_t&) {
    if (flags_ & flag) payload += 4;
  });
  return AddToSize(payload);
}

int32_t CTrackFragmentHeaderAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(trackId_);
  if (flags_ & kTfhdBaseDataOffset) writer.U64(baseDataOffset_);
  ForEachOptionalWord([&](uint32_t flag, uint32_t& field) {
    if (flags_ & flag) writer.U32(field);
  });
  return FinishWrite(writer);
}

}  // namespace mp4box
