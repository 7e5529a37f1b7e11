/*
 * Keeps the random-access table of one track and converts it to and from its compact file form.
 * The version selects 32-bit or 64-bit times and offsets, and three length sizes select how many
 * bytes the traf, trun and sample numbers take. AddEntry widens this layout as entries arrive,
 * Read takes it from the box, and EntryWidth derives the entry size that both Read and
 * CalculateSize use. Write stores entries with the same widths, so the layout must not change
 * between sizing and writing.
 */
#include "boxes/fragments/track_fragment_random_access_atom.h"

#include <algorithm>
#include <cstddef>

#include "boxes/core/safe_vector.h"

namespace mp4box {

namespace {


// The smallest length size (bytes − 1) that holds `number`.
uint8_t LengthSizeFor(uint32_t number) {
  // 300 does not fit one byte and gives 1 (two bytes); 70000 gives 2 (three bytes).
  return number <= 0xFF ? 0 : number <= 0xFFFF ? 1 : number <= 0xFFFFFF ? 2 : 3;
}

// One-byte and two-byte numbers pass through temporaries of their own width, because `number` is
// 32 bits wide.
void ReadNumber(BoxReader& reader, uint8_t lengthSize, uint32_t& number) {
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  switch (lengthSize) {
    case 0: reader.U8(u8); number = u8; break;
    case 1: reader.U16(u16); number = u16; break;
    case 2: reader.U24(number); break;
    default: reader.U32(number); break;
  }
}

// Stores the low `bytes` bytes of `value` big-endian; returns the end.
uint8_t* PutBigEndian(uint8_t* at, uint64_t value, unsigned bytes) {
  // The test decrements before the body runs, so i goes from bytes - 1 down to 0: 0x0102 in two
  // bytes is stored as 01, 02.
  for (unsigned i = bytes; i-- > 0;) *at++ = static_cast<uint8_t>(value >> (8 * i));
  return at;
}

// Entries are written through a byte block of this many entries (at most 28 bytes each).
constexpr size_t kEntriesPerBlock = 128;

}  // namespace

// Length sizes are one less than the byte counts, hence the final 3. The narrowest entry takes 8 +
// 0 + 3 = 11 bytes, the widest 16 + 9 + 3 = 28.
uint64_t CTrackFragmentRandomAccessAtom::EntryWidth() const {
  return (version_ == 1 ? 16 : 8) + lengthSizes_[0] + lengthSizes_[1] + lengthSizes_[2] + 3;
}

int32_t CTrackFragmentRandomAccessAtom::AddEntry(const RandomAccessEntry& entry) {
  // The entry count is a 32-bit field in the file.
  if (entries_.size() >= kMax32) return kInvalid;
  // The entry is stored before the layout is widened, so a failed push leaves the version and
  // length sizes alone.
  int32_t status = TryPush(entries_, entry);
  if (status < 0) return status;
  if (entry.moofOffset > kMax32 || entry.time > kMax32) version_ = 1;
  const uint32_t numbers[3] = {entry.trafNumber, entry.trunNumber, entry.sampleNumber};
  // Taking the maximum means a width never shrinks here, so numbers added earlier still fit.
  for (int i = 0; i < 3; ++i) lengthSizes_[i] = std::max(lengthSizes_[i], LengthSizeFor(numbers[i]));
  return kOk;
}

int32_t CTrackFragmentRandomAccessAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  reader.U32(trackId_);
  uint32_t lengths = 0, count = 0;
  reader.U32(lengths);
  reader.U32(count);
  // The low six bits hold three 2-bit sizes: 18 (binary 01 00 10) gives 1 for traf, 0 for trun and
  // 2 for sample.
  lengthSizes_[0] = (lengths >> 4) & 3;
  lengthSizes_[1] = (lengths >> 2) & 3;
  lengthSizes_[2] = lengths & 3;
  std::vector<RandomAccessEntry> entries;
  // EntryWidth depends on the version and length sizes, so they must be read by now. The count is
  // checked against the box before memory is taken for it.
  if (reader.Fits(count, EntryWidth())) {
    int32_t status = TryResize(entries, count);
    if (status < 0) return status;
  }
  for (RandomAccessEntry& entry : entries) {
    if (version_ == 1) {
      reader.U64(entry.time);
      reader.U64(entry.moofOffset);
    } else {
      uint32_t time = 0, offset = 0;
      reader.U32(time);
      reader.U32(offset);
      entry.time = time;
      entry.moofOffset = offset;
    }
    ReadNumber(reader, lengthSizes_[0], entry.trafNumber);
    ReadNumber(reader, lengthSizes_[1], entry.trunNumber);
    ReadNumber(reader, lengthSizes_[2], entry.sampleNumber);
  }
  // Entries are collected in a local vector, so a failed read keeps the previous table.
  if (reader.Ok()) entries_.swap(entries);
  return reader.Finish();
}

int32_t CTrackFragmentRandomAccessAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  // The 12 bytes are the track ID, the packed length sizes and the entry count.
  return status < 0 ? status : AddToSize(12 + EntryWidth() * entries_.size());
}

int32_t CTrackFragmentRandomAccessAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(trackId_);
  writer.U32(uint32_t(lengthSizes_[0]) << 4 | uint32_t(lengthSizes_[1]) << 2 | lengthSizes_[2]);
  writer.U32(static_cast<uint32_t>(entries_.size()));
  const unsigned wide = version_ == 1 ? 8 : 4;
  // 28 bytes are two 8-byte values and three 4-byte numbers, so a full block fits whatever the
  // layout.
  uint8_t block[kEntriesPerBlock * 28];
  for (size_t first = 0; first < entries_.size() && writer.Ok(); first += kEntriesPerBlock) {
    const size_t count = std::min(kEntriesPerBlock, entries_.size() - first);
    uint8_t* at = block;
    for (size_t i = first; i < first + count; ++i) {
      const RandomAccessEntry& entry = entries_[i];
      at = PutBigEndian(at, entry.time, wide);
      at = PutBigEndian(at, entry.moofOffset, wide);
      at = PutBigEndian(at, entry.trafNumber, lengthSizes_[0] + 1u);
      at = PutBigEndian(at, entry.trunNumber, lengthSizes_[1] + 1u);
      at = PutBigEndian(at, entry.sampleNumber, lengthSizes_[2] + 1u);
    }
    // Only the filled part is written: narrow entries, or a short last block, leave the rest of
    // the buffer unused.
    writer.Bytes(block, static_cast<uint64_t>(at - block));
  }
  return FinishWrite(writer);
}

}  // namespace mp4box
