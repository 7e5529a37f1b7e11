/*
 * Keeps the sorted list of track IDs for the object descriptor box and converts the box to and
 * from bytes. CalculateSize and Write both start from DescriptorLength, so that value has to match
 * the bytes Write puts out. Read takes two profile levels and does not fill the ID list.
 */
#include "boxes/movie/object_descriptor_atom.h"

#include <algorithm>
#include <new>

namespace mp4box {

namespace {

constexpr uint8_t kIodTag = 0x10;
constexpr uint8_t kEsIdIncTag = 0x0E;

// Bytes of the smallest expandable length field (7 bits per byte) that holds `length`.
uint64_t LengthFieldSize(uint64_t length) {
  // A length of 127 needs one byte and 128 needs two; the search stops at five.
  uint64_t bytes = 1;
  while (length >= (uint64_t(1) << (7 * bytes)) && bytes < 5) ++bytes;
  return bytes;
}

}  // namespace

int32_t CMP4ObjectDescriptorAtom::AddTrackID(uint32_t trackId) {
  try {
    // Keeps the IDs in ascending order; an ID added twice is listed twice, and RemoveTrackID
    // removes both.
    esIds_.insert(std::upper_bound(esIds_.begin(), esIds_.end(), trackId), trackId);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

void CMP4ObjectDescriptorAtom::RemoveTrackID(uint32_t trackId) {
  esIds_.erase(std::remove(esIds_.begin(), esIds_.end(), trackId), esIds_.end());
}

int32_t CMP4ObjectDescriptorAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  reader.Skip(1);  // tag
  for (int i = 0; i < 4; ++i) {  // expandable length
    uint8_t byte = 0;
    reader.U8(byte);
    // A clear top bit marks the last length byte.
    if (!(byte & 0x80)) break;
  }
  reader.Skip(4);  // descriptor ID and flags, OD and scene profile levels
  reader.U8(profileLevels_[2]);
  reader.U8(profileLevels_[3]);
  return reader.Finish();
}

int32_t CMP4ObjectDescriptorAtom::CalculateSize() {
  const uint64_t length = DescriptorLength();
  // Read accepts at most four length bytes, so a longer field is refused.
  if (LengthFieldSize(length) > 4) return kInvalid;
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(1 + LengthFieldSize(length) + length);
}

int32_t CMP4ObjectDescriptorAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  const uint64_t length = DescriptorLength();
  writer.U8(kIodTag);
  for (uint64_t i = LengthFieldSize(length); i > 0; --i) {
    // Seven bits at a time, highest group first: 200 becomes 0x81 0x48.
    const uint8_t group = static_cast<uint8_t>((length >> (7 * (i - 1))) & 0x7F);
    writer.U8(i > 1 ? (group | 0x80) : group);
  }
  writer.U16(0x004F);  // object descriptor ID 1, no URL, no inline profiles, reserved bits
  writer.Bytes(profileLevels_, 5);
  for (uint32_t id : esIds_) {
    writer.U8(kEsIdIncTag);
    // The four bytes of the ID that follows, making six per entry.
    writer.U8(4);
    writer.U32(id);
  }
  return FinishWrite(writer);
}

}  // namespace mp4box
