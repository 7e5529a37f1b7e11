// The item location box 'iloc' written byte-exact (fields typed from ISO/IEC 14496-12 8.11.3)
// with its limits, the full-box 'meta' keeping one handler however often it is set up, and the
// movie reading its asset information box.
#include <gtest/gtest.h>

#include <vector>

#include "boxes/box_test_support.h"
#include "boxes/metadata/asset_information_atom.h"
#include "boxes/metadata/dece_metadata.h"
#include "boxes/metadata/generic_meta_atom.h"
#include "boxes/metadata/item_location_atom.h"
#include "boxes/movie/movie_atom.h"
#include "tests/boxes/fragments/test_support.h"

namespace {

using namespace mp4box;

// The arguments of one AddItem call: the base that applies to the whole box from then on, and the
// item's byte count.
struct Added {
  uint64_t base;
  uint32_t length;
};

// An item starts where the previous ones end: with base 1000 the offsets are 1000, 1100 (0x44C)
// and 1150 (0x47E). All extents share one offset width, so when the second reaches 0xFFFFFFF0 +
// 0x20 = 0x100000010, the first is written in eight bytes too. In the last case the base falls
// from 2^32 to 16 and the offsets become 16 and 24, yet the width stays at eight.
TEST(ItemLocationBytes, OffsetsTakeEightBytesOncePast32Bits) {
  const struct {
    const char* name;
    std::vector<Added> items;
    const char* hex;
  } cases[] = {
      {"100, 50, 20 from 1000", {{1000, 100}, {1000, 50}, {1000, 20}},
       "00000046 696C6F63 00000000 44 40 0003"
       "  0001 0000 00000000 0001 000003E8 00000064"
       "  0002 0000 00000000 0001 0000044C 00000032"
       "  0003 0000 00000000 0001 0000047E 00000014"},
      {"the second extent passes 32 bits", {{0xFFFFFFF0u, 0x20}, {0xFFFFFFF0u, 0x10}},
       "0000003C 696C6F63 00000000 84 40 0002"
       "  0001 0000 00000000 0001 00000000FFFFFFF0 00000020"
       "  0002 0000 00000000 0001 0000000100000010 00000010"},
      {"a base at 2^32", {{0x100000000ull, 8}},
       "00000026 696C6F63 00000000 84 40 0001  0001 0000 00000000 0001 0000000100000000 00000008"},
      {"a new base moves the extents held", {{0x100000000ull, 8}, {16, 4}},
       "0000003C 696C6F63 00000000 84 40 0002"
       "  0001 0000 00000000 0001 0000000000000010 00000008"
       "  0002 0000 00000000 0001 0000000000000018 00000004"},
  };
  boxtest::Tree tree;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CItemLocationAtom box(&tree.context);
    uint32_t id = 0;
    for (size_t i = 0; i < c.items.size(); ++i) {
      ASSERT_EQ(box.AddItem(c.items[i].base, c.items[i].length, &id), kOk);
      // IDs count up from 1 in the order of adding.
      EXPECT_EQ(id, i + 1);
    }
    int32_t status = 0;
    EXPECT_EQ(boxtest::Hex(boxtest::Serialize(box, &status)), boxtest::Strip(c.hex));
    EXPECT_EQ(status, kOk);
  }
}

// Items in the 'idat' of their 'meta' take construction method 1 and with it version 1: each
// item gains its method, the extents no index (index_size 0). An item added before and one
// added after the switch both carry it.
TEST(ItemLocationBytes, ItemsInItemDataTakeConstructionMethodOne) {
  boxtest::Tree tree;
  CItemLocationAtom box(&tree.context);
  uint32_t id = 0;
  ASSERT_EQ(box.AddItem(0, 10, &id), kOk);
  box.PlaceItemsInItemData();
  ASSERT_EQ(box.AddItem(0, 6, &id), kOk);
  int32_t status = 0;
  // An item takes 20 bytes instead of 18 because of the two-byte method, so the box is 16 + 2 × 20
  // = 56 (0x38). The second item starts at 10 (0x0A), right after the first.
  EXPECT_EQ(boxtest::Hex(boxtest::Serialize(box, &status)),
            boxtest::Strip("00000038 696C6F63 01000000 44 40 0002"
                           "  0001 0001 0000 00000000 0001 00000000 0000000A"
                           "  0002 0001 0000 00000000 0001 0000000A 00000006"));
  EXPECT_EQ(status, kOk);
}

TEST(ItemLocationLimits, RefusedItemsChangeNothing) {
  boxtest::Tree tree;
  CItemLocationAtom box(&tree.context);
  uint32_t id = 0;
  for (uint32_t i = 0; i < UINT16_MAX; ++i) ASSERT_EQ(box.AddItem(0, 1, &id), kOk);
  EXPECT_EQ(id, 65535u);
  // The serialized bytes serve as a snapshot: comparing them after the refusals catches a
  // half-made change that the item count alone would miss.
  const std::vector<uint8_t> full = boxtest::Serialize(box);
  EXPECT_EQ(box.AddItem(0, 1, &id), kInvalid);  // no 16-bit ID or count left
  // A different base would move all the extents already held, so the refusal has to come before
  // the base is applied.
  EXPECT_EQ(box.AddItem(5, 1, &id), kInvalid);
  EXPECT_EQ(id, 65535u);
  EXPECT_EQ(boxtest::Serialize(box), full);

  CItemLocationAtom near_end(&tree.context);
  // This item ends exactly at UINT64_MAX, the last end that can be represented. The next one would
  // start there, and a single byte more overflows.
  ASSERT_EQ(near_end.AddItem(UINT64_MAX - 10, 10, &id), kOk);
  const std::vector<uint8_t> one = boxtest::Serialize(near_end);
  EXPECT_EQ(near_end.AddItem(UINT64_MAX - 10, 1, &id), kInvalid);  // would end past 2^64
  // The null check must also come before the item is stored, as the unchanged bytes and the count
  // of 1 show.
  EXPECT_EQ(near_end.AddItem(0, 1, nullptr), kNullArgument);
  EXPECT_EQ(boxtest::Serialize(near_end), one);
  EXPECT_EQ(near_end.GetItems().size(), 1u);
}

// The location box is added between the two Init calls to show that the new handler takes over
// index 0 and does not land behind the other children.
TEST(GenericMeta, SettingUpAgainReplacesTheHandlerInPlace) {
  boxtest::Tree tree;
  CGenericMetaAtom meta(&tree.context);
  ASSERT_EQ(meta.Init(), kOk);
  ASSERT_EQ(meta.AddChild(new CItemLocationAtom(&tree.context)), kOk);
  ASSERT_EQ(meta.Init(), kOk);
  ASSERT_EQ(meta.GetChildCount(), 2u);
  EXPECT_EQ(meta.GetChild(0), meta.GetHandler());
  EXPECT_EQ(meta.GetChild(1)->GetType(), FourCC("iloc"));
  int32_t status = 0;
  const std::vector<uint8_t> bytes = boxtest::Serialize(meta, &status);
  EXPECT_EQ(status, kOk);
  // A handler left over from the first Init would show up here or in the child count.
  EXPECT_EQ(bytes.size(), meta.GetSize());
}

TEST(AssetInformation, MovieReadsItsProfile) {
  boxtest::Tree tree;
  CMP4MovieAtom written(&tree.context);
  ASSERT_EQ(written.Init(), kOk);
  ASSERT_EQ(AddDeceMetadataBoxes(written), kOk);
  // The pointer leads to the box inside the movie, so the value set here is what gets serialized.
  FindAssetInformation(written)->SetProfileVersion(0x70303037);
  CMP4MovieAtom read(&tree.context);
  ASSERT_EQ(boxtest::ReadBox(boxtest::Serialize(written), read), kOk);
  const CAssetInformationAtom* info = FindAssetInformation(read);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetProfileVersion(), 0x70303037u);
}

}  // namespace
