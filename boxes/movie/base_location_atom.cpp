#include "boxes/movie/base_location_atom.h"

#include <cstring>

namespace mp4box {
namespace {

constexpr uint64_t kReserved = 512;

int32_t SetField(uint8_t (&field)[CBaseLocationAtom::kLocationSize], const uint8_t* text, uint32_t length) {
  if (text == nullptr) return kNullArgument;
  if (length > CBaseLocationAtom::kLocationSize) return kNothingToDo;
  // A shorter text than the one before must not keep that one's tail.
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text, length);
  return kOk;
}

}  // namespace

int32_t CBaseLocationAtom::SetBaseLocation(const uint8_t* text, uint32_t length) {
  return SetField(baseLocation_, text, length);
}

int32_t CBaseLocationAtom::SetPurchaseLocation(const uint8_t* text, uint32_t length) {
  return SetField(purchaseLocation_, text, length);
}

int32_t CBaseLocationAtom::CalculateSize() {
  const int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(2 * kLocationSize + kReserved);
}

int32_t CBaseLocationAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.Bytes(baseLocation_, kLocationSize);
  writer.Bytes(purchaseLocation_, kLocationSize);
  writer.Zeros(kReserved);
  return FinishWrite(writer);
}

int32_t CBaseLocationAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  reader.Bytes(baseLocation_, kLocationSize);
  reader.Bytes(purchaseLocation_, kLocationSize);
  reader.Skip(kReserved);
  return reader.Finish();
}

}  // namespace mp4box
