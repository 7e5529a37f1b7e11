// The item location box 'iloc': where the items of a 'meta' box lie. Written only; reading
// one is not supported, so a container skips it.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CItemLocationAtom : public CMP4FullAtom {
 public:
  struct Extent {
    uint64_t index = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
  };
  struct Item {
    uint16_t itemID = 0;
    uint8_t constructionMethod = 0;
    uint16_t dataReferenceIndex = 0;
    uint64_t baseOffset = 0;
    std::vector<Extent> extents;
  };

  explicit CItemLocationAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("iloc")) {}
  int32_t Read(CMP4BaseStream&) override { return kUnhandledChild; }
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  // Adds an item of one extent of `length` bytes; the extents of all items lie one after
  // another from `baseOffset`, and the offsets take 8 bytes once one passes 32 bits. The new
  // item's ID (its number) goes to `itemID`. kInvalid, with nothing changed, past 65535 items
  // or when the extents would end past 2^64; kNullArgument, kNoMemory.
  int32_t AddItem(uint64_t baseOffset, uint32_t length, uint32_t* itemID);
  // The items lie in the item data box 'idat' of the same 'meta', their offsets counted from
  // its first byte: construction method 1, which takes version 1 (method 0 would send a
  // reader to those offsets in the file). Applies to the items held and those added later.
  void PlaceItemsInItemData();
  const std::vector<Item>& GetItems() const { return items_; }

 private:
  uint8_t offsetSize_ = 0;
  uint8_t lengthSize_ = 0;
  uint8_t baseOffsetSize_ = 0;
  uint8_t indexSize_ = 0;
  std::vector<Item> items_;
  uint64_t extentBytes_ = 0;  // the lengths of every extent held
  uint8_t constructionMethod_ = 0;  // of the items added
};

}  // namespace mp4box
