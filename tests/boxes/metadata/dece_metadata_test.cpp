/*
 * Checks how a movie gets its DECE metadata boxes, how items, the XML document and the asset ID
 * are put into them, and how the 'meta' box is read back. Most tests start from DeceMovie, a movie
 * that already holds the boxes, call the setters, and then look at status codes, child order or
 * serialized bytes. The order of calls matters: items have to be added before the document is set.
 * The reading tests serialize a movie, or use handmade bytes, and parse them with ReadMovie under
 * a fresh tree to see which form of 'meta' comes out.
 */
#include "boxes/metadata/dece_metadata.h"

#include <gtest/gtest.h>

#include <string>

#include "boxes/box_test_support.h"
#include "boxes/metadata/generic_meta_atom.h"
#include "boxes/metadata/item_location_atom.h"
#include "boxes/metadata/meta_atom.h"
#include "boxes/metadata/xml_test_support.h"

namespace {

using namespace mp4box;
using xmltest::Bytes;

struct DeceMovie {
  // Members are built in the order they are declared, so tree must stay ahead of movie, which is
  // given the address of its context.
  DeceMovie() : movie(&tree.context) {
    EXPECT_EQ(movie.Init(), kOk);
    EXPECT_EQ(AddDeceMetadataBoxes(movie), kOk);
  }
  // Relies on the movie holding the full-box form of 'meta', which the constructor sets up; with
  // another form the cast gives null and must not be dereferenced.
  CGenericMetaAtom& Meta() { return *dynamic_cast<CGenericMetaAtom*>(movie.GetMeta()); }
  boxtest::Tree tree;
  CMP4MovieAtom movie;
};

std::string ChildTypes(const CMP4BaseContainerAtom& container) {
  std::string types;
  for (size_t i = 0; i < container.GetChildCount(); ++i) {
    // Four characters and the terminator. The blank in 'xml ' is part of the type, hence the "xml
    // ," in the expected lists.
    char text[5];
    CMP4BaseAtom::TypeToText(container.GetChild(i)->GetType(), text);
    types += std::string(types.empty() ? "" : ",") + text;
  }
  return types;
}

TEST(DeceMetadataBoxes, MovieGetsAssetInformationAndTheMetadataBox) {
  DeceMovie dece;
  EXPECT_EQ(ChildTypes(dece.movie), "mvhd,ainf,meta");
  // There is no 'idat' yet; it appears with the first item.
  EXPECT_EQ(ChildTypes(dece.Meta()), "hdlr,xml ,iloc");
  EXPECT_EQ(dece.Meta().GetHandler()->GetHandlerType(), FourCC("cfmd"));
  EXPECT_EQ(FindAssetInformation(dece.movie)->GetApid(), kDefaultApid);
  EXPECT_NE(FindRequiredMetadataXml(dece.movie), nullptr);
  // An 'xml ' box without a document does not count as having the metadata.
  EXPECT_EQ(HasRequiredMetadata(dece.movie), kNothingToDo);
}

TEST(DeceMetadataSetters, WithoutTheBoxesNothingIsSetAndNothingFails) {
  boxtest::Tree tree;
  CMP4MovieAtom movie(&tree.context);
  ASSERT_EQ(movie.Init(), kOk);
  const std::string text = "<a/>";
  uint32_t id = 0;
  EXPECT_EQ(SetRequiredMetadata(movie, Bytes(text), text.size()), kOk);
  // A movie without the boxes has nothing that must be filled in, so it reports kOk, unlike one
  // whose 'xml ' box is still empty.
  EXPECT_EQ(HasRequiredMetadata(movie), kOk);
  EXPECT_EQ(AddMetadataItem(movie, Bytes(text), text.size(), &id), kNothingToDo);
  EXPECT_EQ(SetAssetInformation(movie, Bytes(text), text.size()), kNothingToDo);
  // A null argument is refused even though there is no box to set, so the argument is checked
  // before the box is looked up.
  EXPECT_EQ(SetAssetInformation(movie, nullptr, 0), kInvalid);
  // None of the calls may create a box as a side effect.
  EXPECT_EQ(ChildTypes(movie), "mvhd");
}

TEST(DeceMetadataSetters, BadDocumentIsRefusedAndTheBoxKeepsNone) {
  DeceMovie dece;
  // The element is never closed, so the text is not well-formed XML.
  const std::string bad = "<md:CoreMetadata>";
  EXPECT_EQ(SetRequiredMetadata(dece.movie, Bytes(bad), bad.size()), kNothingToDo);
  EXPECT_EQ(FindRequiredMetadataXml(dece.movie)->GetText(), "");
  EXPECT_EQ(HasRequiredMetadata(dece.movie), kNothingToDo);
  const std::string good = xmltest::ReadFixture("dece_audio_entry.xml");
  // The refusal leaves the box usable: a good document is still accepted afterwards.
  EXPECT_EQ(SetRequiredMetadata(dece.movie, Bytes(good), good.size()), kOk);
  EXPECT_EQ(HasRequiredMetadata(dece.movie), kOk);
}

TEST(DeceMetadataSetters, ItemsComeBeforeTheDocument) {
  DeceMovie dece;
  const std::string first = "first item", second = "second";
  uint32_t id = 0;
  ASSERT_EQ(AddMetadataItem(dece.movie, Bytes(first), first.size(), &id), kOk);
  EXPECT_EQ(id, 1u);
  ASSERT_EQ(AddMetadataItem(dece.movie, Bytes(second), second.size(), &id), kOk);
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(ChildTypes(dece.Meta()), "hdlr,xml ,iloc,idat");
  // The payloads are stored back to back with nothing between them, in the order they were added.
  const auto& data = dynamic_cast<CItemDataAtom*>(dece.Meta().FindChild(FourCC("idat")))->GetData();
  EXPECT_EQ(std::string(data.begin(), data.end()), first + second);
  const auto& items = dynamic_cast<CItemLocationAtom*>(dece.Meta().FindChild(FourCC("iloc")))->GetItems();
  ASSERT_EQ(items.size(), 2u);
  // The offsets count from the first byte of the 'idat'.
  EXPECT_EQ(items[0].constructionMethod, 1u);
  EXPECT_EQ(items[1].constructionMethod, 1u);
  ASSERT_EQ(items[1].extents.size(), 1u);
  // "first item" is 10 bytes long, so the second item starts at offset 10 of the 'idat'.
  EXPECT_EQ(items[1].extents[0].offset, first.size());
  EXPECT_EQ(items[1].extents[0].length, second.size());

  const std::string document = "<a/>";
  ASSERT_EQ(SetRequiredMetadata(dece.movie, Bytes(document), document.size()), kOk);
  // Once the document is set, further items are refused, even with valid arguments.
  EXPECT_EQ(AddMetadataItem(dece.movie, Bytes(first), first.size(), &id), kNullArgument);
}

// Past 65535 items the item is refused and neither its location nor its bytes are kept.
TEST(DeceMetadataSetters, ItemPastTheLastIdChangesNothing) {
  DeceMovie dece;
  const uint8_t byte = 7;
  uint32_t id = 0;
  for (uint32_t k = 0; k < 65535; ++k) ASSERT_EQ(AddMetadataItem(dece.movie, &byte, 1, &id), kOk);
  EXPECT_EQ(id, 65535u);
  EXPECT_EQ(AddMetadataItem(dece.movie, &byte, 1, &id), kInvalid);
  // With one byte per item, both counts must stay at 65535. A leftover byte here would mean that
  // the data had been appended before the location was refused.
  EXPECT_EQ(dynamic_cast<CItemDataAtom*>(dece.Meta().FindChild(FourCC("idat")))->GetDataSize(), 65535u);
  EXPECT_EQ(dynamic_cast<CItemLocationAtom*>(dece.Meta().FindChild(FourCC("iloc")))->GetItems().size(), 65535u);
}

TEST(DeceMetadataSetters, HostApidReplacesTheBuiltInOne) {
  DeceMovie dece;
  const std::string apid = "urn:dece:apid:org:example:asset:1";
  ASSERT_EQ(SetAssetInformation(dece.movie, Bytes(apid), apid.size()), kOk);
  CAssetInformationAtom* info = FindAssetInformation(dece.movie);
  EXPECT_EQ(info->GetApid(), apid);
  info->SetProfileVersion(kDeceProfilePd);
  int32_t status = 0;
  const std::vector<uint8_t> bytes = boxtest::Serialize(*info, &status);
  ASSERT_EQ(status, kOk);
  // A full-box header of 12 bytes, the profile version in 4, then the asset ID and its terminating
  // zero: 12 + 4 + 33 + 1 = 50.
  EXPECT_EQ(bytes.size(), 12 + 4 + apid.size() + 1);
  EXPECT_EQ(boxtest::Hex(bytes, 12, 4), "70303037");
  EXPECT_EQ(bytes.back(), 0);
}

TEST(ItemLocation, ExtentsLieOneAfterAnotherFromTheBaseOffset) {
  boxtest::Tree tree;
  CItemLocationAtom box(&tree.context);
  uint32_t id = 0;
  for (uint32_t length : {100u, 50u, 20u}) ASSERT_EQ(box.AddItem(1000, length, &id), kOk);
  EXPECT_EQ(id, 3u);
  int32_t status = 0;
  const std::vector<uint8_t> bytes = boxtest::Serialize(box, &status);
  ASSERT_EQ(status, kOk);
  // 4 + 3 items × (2 + 2 + 4 + 2 + 4 + 4)
  ASSERT_EQ(bytes.size(), 12u + 4 + 3 * 18);
  EXPECT_EQ(boxtest::Hex(bytes, 12, 4), "44400003");  // offset, length and base offset widths 4
  EXPECT_EQ(boxtest::Hex(bytes, 16, 18), boxtest::Strip("0001 0000 00000000 0001 000003E8 00000064"));
  // The third item begins after two items of 18 bytes, and its offset is 1000 + 100 + 50 = 1150
  // (0x47E).
  EXPECT_EQ(boxtest::Hex(bytes, 16 + 36, 18), boxtest::Strip("0003 0000 00000000 0001 0000047E 00000014"));
}

// A movie written with `meta` in it, read back.
std::vector<uint8_t> WriteMovie(CMP4MovieAtom& movie) {
  // A failed write is recorded with EXPECT, which lets the test go on, so the caller still gets
  // whatever bytes there are.
  int32_t status = 0;
  std::vector<uint8_t> bytes = boxtest::Serialize(movie, &status);
  EXPECT_EQ(status, kOk);
  return bytes;
}

// Reads the box header with a plain atom first, lets the movie adopt it, then reads the payload
// from the same stream, which by then stands just past the header. The tree must outlive the
// returned movie, which is built on its context.
std::unique_ptr<CMP4MovieAtom> ReadMovie(boxtest::Tree& tree, const std::vector<uint8_t>& bytes) {
  CMP4BaseStream stream;
  EXPECT_EQ(stream.AttachMemory(bytes.data(), bytes.size()), kOk);
  CMP4BaseAtom header(&tree.context, 0);
  EXPECT_EQ(header.Read(stream), kOk);
  auto movie = std::make_unique<CMP4MovieAtom>(&tree.context);
  movie->AdoptHeader(header);
  EXPECT_EQ(movie->Read(stream), kOk);
  return movie;
}

TEST(MetaReading, FullBoxFormKeepsItsHandlerAndDocumentText) {
  DeceMovie dece;
  const std::string document = xmltest::ReadFixture("dece_audio_entry.xml");
  ASSERT_EQ(SetRequiredMetadata(dece.movie, Bytes(document), document.size()), kOk);
  uint32_t id = 0;
  ASSERT_EQ(AddMetadataItem(dece.movie, Bytes(document), 0, &id), kNullArgument);
  const std::vector<uint8_t> bytes = WriteMovie(dece.movie);
  boxtest::Tree tree;
  auto movie = ReadMovie(tree, bytes);
  auto* meta = dynamic_cast<CGenericMetaAtom*>(movie->GetMeta());
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(ChildTypes(*meta), "hdlr,xml ");  // 'iloc' is not read
  EXPECT_EQ(meta->GetHandler()->GetHandlerType(), FourCC("cfmd"));
  // The document must come back character for character, not as reformatted XML.
  EXPECT_EQ(meta->GetXml()->GetText(), document);
}

TEST(MetaReading, PlainContainerFormIsReadWhenTheFullBoxFormFails) {
  // In this mode AddMeta makes the 'meta' a plain container, whose first child follows the box
  // header directly, without the four bytes of version and flags. The tree used for reading has
  // the default mode, so the form has to be found from the bytes.
  boxtest::Tree sony(boxtest::Mode::kSonyPcm);
  CMP4MovieAtom written(&sony.context);
  ASSERT_EQ(written.Init(), kOk);
  ASSERT_EQ(written.AddMeta(), kOk);
  const std::vector<uint8_t> bytes = WriteMovie(written);
  boxtest::Tree tree;
  auto movie = ReadMovie(tree, bytes);
  // The class tells which form was recognised: CMetaAtom for the plain container, CGenericMetaAtom
  // for the full box.
  auto* meta = dynamic_cast<CMetaAtom*>(movie->GetMeta());
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(ChildTypes(*meta), "hdlr,xml ");
  EXPECT_EQ(meta->GetHandler()->GetHandlerType(), FourCC("meta"));
}

TEST(MetaReading, MetaThatReadsInNeitherFormIsSkipped) {
  boxtest::Tree tree;
  // A 'meta' whose first child runs past it (after a full-box header) or extends to the end
  // (without one).
  const std::vector<uint8_t> bytes = {0, 0, 0, 28,  'm', 'o', 'o', 'v', 0,   0,   0,   20,  'm', 'e',
                                      't', 'a', 0, 0, 0, 0, 0, 0, 1, 0, 'a', 'b', 'c', 'd'};
  // Read as a full box, the first four zero bytes are version and flags and the child claims 0x100
  // = 256 bytes where 8 are left. Read as a plain container, those zero bytes are the child's
  // size, and 0 means "up to the end". The movie itself must still read without error.
  auto movie = ReadMovie(tree, bytes);
  EXPECT_EQ(movie->GetMeta(), nullptr);
}

}  // namespace
