/*
 * Keeps an IV and optional pairs of clear and protected byte counts for each sample. The IV size
 * is not stored in the box, so it has to be set before Read or AddEntry and stay the same until
 * Write. One flag decides for the whole box whether pairs are present, and Read, GetEntrySize and
 * Write must all follow it.
 */
#include "boxes/protection/sample_encryption_atom.h"

#include <cstring>

#include "boxes/core/safe_vector.h"

namespace mp4box {

int32_t CSampleEncryptionAtom::SetIVSize(uint8_t size) {
  // With size 0 the entries carry no IV, and AddEntry then accepts a null one.
  if (size != 0 && size != 8 && size != 16) return kInvalid;
  ivSize_ = size;
  return kOk;
}

int32_t CSampleEncryptionAtom::AddEntry(const uint8_t* iv, uint16_t subsampleCount,
                                        const SampleEncryptionPair* subsamples) {
  if (entries_.size() >= UINT32_MAX || (ivSize_ != 0 && iv == nullptr)) return kInvalid;
  if (subsampleCount != 0 && subsamples == nullptr) return kNullArgument;
  SampleEncryptionEntry entry;
  if (ivSize_ != 0) std::memcpy(entry.iv, iv, ivSize_);
  try {
    entry.subsamples.assign(subsamples, subsamples + subsampleCount);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  const int32_t status = TryPush(entries_, std::move(entry));
  // One sample with pairs sets the flag for the whole box; entries without pairs then still take
  // two bytes for a count of 0.
  if (status >= 0 && subsampleCount != 0) flags_ |= kSubsamplesFlag;
  return status;
}

uint64_t CSampleEncryptionAtom::GetEntrySize(size_t index) const {
  // A pair takes 2 + 4 bytes and the pair count 2: an 8-byte IV with three pairs gives 8 + 2 + 18
  // = 28.
  const uint64_t pairs = (flags_ & kSubsamplesFlag) ? 2 + 6 * uint64_t{entries_[index].subsamples.size()} : 0;
  return ivSize_ + pairs;
}

int32_t CSampleEncryptionAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  uint32_t count = 0;
  reader.U32(count);
  // Checked against the bytes left before the entries are allocated; entries of no bytes
  // (no IV, no pairs) count one byte each, so that a count alone cannot allocate.
  const uint64_t smallest = ivSize_ + ((flags_ & kSubsamplesFlag) ? 2 : 0);
  if (!reader.Ok() || !reader.Fits(count, smallest == 0 ? 1 : smallest)) return reader.Finish();
  int32_t status = TryResize(entries_, count);
  if (status < 0) return status;
  for (SampleEncryptionEntry& entry : entries_) {
    reader.Bytes(entry.iv, ivSize_);
    if (!(flags_ & kSubsamplesFlag)) continue;
    uint16_t pairs = 0;
    reader.U16(pairs);
    // Without room for its pairs, the start of the next entry is unknown, so reading stops here.
    if (!reader.Fits(pairs, 6)) break;
    status = TryResize(entry.subsamples, pairs);
    if (status < 0) return status;
    for (SampleEncryptionPair& pair : entry.subsamples) {
      reader.U16(pair.bytesOfClearData);
      reader.U32(pair.bytesOfProtectedData);
    }
  }
  return reader.Finish();
}

int32_t CSampleEncryptionAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  if (status >= 0) status = AddToSize(4);
  // Entries can differ in length, so they are added one by one until the first error.
  for (size_t i = 0; i < entries_.size() && status >= 0; ++i) status = AddToSize(GetEntrySize(i));
  return status;
}

int32_t CSampleEncryptionAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(static_cast<uint32_t>(entries_.size()));
  for (const SampleEncryptionEntry& entry : entries_) {
    writer.Bytes(entry.iv, ivSize_);
    if (!(flags_ & kSubsamplesFlag)) continue;
    writer.U16(static_cast<uint16_t>(entry.subsamples.size()));
    for (const SampleEncryptionPair& pair : entry.subsamples) {
      writer.U16(pair.bytesOfClearData);
      writer.U32(pair.bytesOfProtectedData);
    }
  }
  return FinishWrite(writer);
}

}  // namespace mp4box
