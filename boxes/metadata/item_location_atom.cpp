#include "boxes/metadata/item_location_atom.h"

#include <new>

namespace mp4box {
namespace {

// A field of 4 or 8 bytes; a width of 0 writes nothing.
void WriteSized(BoxWriter& writer, uint8_t width, uint64_t value) {
  if (width == 4) writer.U32(static_cast<uint32_t>(value));
  if (width == 8) writer.U64(value);
}

}  // namespace

int32_t CItemLocationAtom::AddItem(uint64_t baseOffset, uint32_t length, uint32_t* itemID) {
  if (!itemID) return kNullArgument;
  if (items_.size() >= UINT16_MAX) return kInvalid;  // IDs and the item count are 16 bits
  // The new extent starts where the extents held end; all of it must lie below 2^64.
  uint64_t start = 0;
  if (__builtin_add_overflow(baseOffset, extentBytes_, &start) || start > UINT64_MAX - length) return kInvalid;
  try {
    Item item;
    item.itemID = static_cast<uint16_t>(items_.size() + 1);
    item.constructionMethod = constructionMethod_;
    item.extents.push_back({0, start, length});
    items_.push_back(std::move(item));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  extentBytes_ += length;
  // A new base moves the extents held; with the same base they already lie in place.
  if (items_.front().extents.front().offset != baseOffset) {
    uint64_t position = baseOffset;
    for (Item& item : items_) {
      for (Extent& extent : item.extents) {
        extent.offset = position;
        position += extent.length;
      }
    }
  }
  for (uint8_t* width : {&offsetSize_, &lengthSize_, &baseOffsetSize_}) {
    if (*width == 0) *width = 4;
  }
  // The new extent lies furthest; lengths and base offsets (0) always fit 4 bytes.
  if (offsetSize_ == 4 && start > kMax32) offsetSize_ = 8;
  *itemID = items_.back().itemID;
  return kOk;
}

int32_t CItemLocationAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  uint64_t payload = 4;
  for (const Item& item : items_) {
    payload += 2 + (version_ == 1 ? 2 : 0) + 2 + baseOffsetSize_ + 2;
    payload += item.extents.size() * (uint64_t(version_ == 1 ? indexSize_ : 0) + offsetSize_ + lengthSize_);
  }
  return status < 0 ? status : AddToSize(payload);
}

void CItemLocationAtom::PlaceItemsInItemData() {
  constexpr uint8_t kItemDataOffset = 1;
  SetVersion(1);
  constructionMethod_ = kItemDataOffset;
  for (Item& item : items_) item.constructionMethod = kItemDataOffset;
}

int32_t CItemLocationAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U8(static_cast<uint8_t>(offsetSize_ << 4 | lengthSize_));
  // The base offset's width is given in every version (its bytes are always written); the
  // index width only in version 1.
  writer.U8(static_cast<uint8_t>(baseOffsetSize_ << 4 | (version_ == 1 ? indexSize_ : 0)));
  writer.U16(static_cast<uint16_t>(items_.size()));
  for (const Item& item : items_) {
    writer.U16(item.itemID);
    if (version_ == 1) writer.U16(item.constructionMethod);
    writer.U16(item.dataReferenceIndex);
    WriteSized(writer, baseOffsetSize_, item.baseOffset);
    writer.U16(static_cast<uint16_t>(item.extents.size()));
    for (const Extent& extent : item.extents) {
      if (version_ == 1) WriteSized(writer, indexSize_, extent.index);
      WriteSized(writer, offsetSize_, extent.offset);
      WriteSized(writer, lengthSize_, extent.length);
    }
  }
  return FinishWrite(writer);
}

}  // namespace mp4box
