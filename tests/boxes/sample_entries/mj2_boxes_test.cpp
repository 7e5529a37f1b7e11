// The Motion JPEG 2000 boxes: the file signature, and the 'jp2h' of an 'mj2c' sample entry
// with its 'ihdr' and 'colr' (ISO/IEC 15444-1 I.5, ISO/IEC 15444-3).
#include <gtest/gtest.h>

#include "boxes/movie/mj2_signature_atom.h"
#include "boxes/sample_entries/mj2_specific_box_atom.h"
#include "boxes/sample_entries/sample_description_atom.h"
#include "boxes/sample_entries/sample_entry_builder.h"
#include "entries_support.h"

namespace {

using entriestest::Bytes;
using entriestest::FromHex;
using entriestest::Hex;
using mp4box::CMJ2SpecificBoxAtom;
using mp4box::FourCC;

// Builds the header that the tests share. The children must be created before the getter is used
// to set their fields. Width and height differ, so an exchange of the two is visible.
Bytes Jp2Header720x576(entriestest::TestTree& tree) {
  CMJ2SpecificBoxAtom jp2h(&tree.context);
  EXPECT_EQ(0, jp2h.CreateImageHeader());
  EXPECT_EQ(0, jp2h.CreateColourSpecification());
  jp2h.GetImageHeader()->width = 720;
  jp2h.GetImageHeader()->height = 576;
  return entriestest::WriteBox(jp2h);
}

TEST(Mj2Boxes, WrittenBytes) {
  entriestest::TestTree tree;
  mp4box::CMJ2SignatureAtom signature(&tree.context);
  EXPECT_EQ("0000000C6A5020200D0A870A", Hex(entriestest::WriteBox(signature).data(), 12));

  const Bytes jp2h = Jp2Header720x576(tree);
  // The 45 bytes are 8 of jp2h header, 22 of ihdr and 15 of colr. The height 576 (0x240) comes
  // before the width 720 (0x2D0).
  EXPECT_EQ("0000002D6A703268"                                 // jp2h, 45 bytes
            "0000001669686472" "00000240000002D0" "0003070700" "00"  // ihdr: height first
            "0000000F636F6C72" "010000" "00000012",                  // colr: enumerated, sYCC
            Hex(jp2h.data(), jp2h.size()));

  // With method 2 the four-byte enumerated code gives way to the single methodByte, so the box
  // shrinks from 15 to 12 bytes.
  mp4box::CMJ2ColourSpecificationAtom colr(&tree.context);
  colr.method = 2;
  colr.methodByte = 0x44;
  EXPECT_EQ("0000000C636F6C72" "02000044", Hex(entriestest::WriteBox(colr).data(), 12));
}

TEST(Mj2Boxes, ReadBack) {
  entriestest::TestTree tree;
  const Bytes written = Jp2Header720x576(tree);
  CMJ2SpecificBoxAtom read(&tree.context);
  ASSERT_EQ(0, entriestest::ReadBox(written, read));
  ASSERT_NE(nullptr, read.GetImageHeader());
  EXPECT_EQ(720u, read.GetImageHeader()->width);
  EXPECT_EQ(576u, read.GetImageHeader()->height);
  EXPECT_EQ(written, entriestest::WriteBox(read));

  // A colour specification first: not a JP2 header a decoder reads; nothing is kept.
  CMJ2SpecificBoxAtom colourFirst(&tree.context);
  // The lengths here are consistent: 8 + 15 + 4 trailing bytes make 0x1B. The read reports
  // success, so callers must check the getters for null and not rely on the status.
  ASSERT_EQ(0, entriestest::ReadBox(FromHex("0000001B6A703268" "0000000F636F6C72" "01000000000012" "0000000C"),
                                    colourFirst));
  EXPECT_EQ(nullptr, colourFirst.GetImageHeader());
  EXPECT_EQ(nullptr, colourFirst.GetColourSpecification());
}

TEST(Mj2Boxes, TruncatedChildrenOverrun) {
  entriestest::TestTree tree;
  const Bytes whole = Jp2Header720x576(tree);
  // The box claims fewer bytes than its children: each cut ends inside a child's fields or
  // header.
  for (size_t cut : {size_t{9}, size_t{20}, size_t{29}, size_t{36}, size_t{44}}) {
    Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    // The box size has to shrink with the data, and the low byte is enough below 256. The ihdr
    // covers offsets 8 to 29 and the colr 30 to 44. Cuts 9 and 36 thus fall in a child's header,
    // and 20, 29 and 44 in its fields. A cut at 30 would split neither child.
    bytes[3] = static_cast<uint8_t>(cut);
    CMJ2SpecificBoxAtom read(&tree.context);
    EXPECT_EQ(-60, entriestest::ReadBox(bytes, read)) << cut;
  }
}

// Both codec codes must lead to the same mj2c entry. The rate is kept in thousandths, so 30
// becomes 30000 as media rate and as entry timescale.
TEST(Mj2Boxes, SampleEntryOfBothCodes) {
  for (const char* codec : {"jp2c", "mjpg"}) {
    entriestest::TestTree tree;
    mp4_stream_info record{};
    record.codec = mp4box::CMP4BaseAtom::TextToType(codec);
    record.handler = FourCC("vide");
    record.rate = 30;
    record.width = 160;
    record.height = 120;
    mp4box::CMP4SampleDescriptionAtom stsd(&tree.context);
    ASSERT_EQ(0, mp4box::BuildSampleEntry(stsd, record)) << codec;
    ASSERT_NE(nullptr, stsd.GetJp2Header());
    EXPECT_EQ(30000u, stsd.GetMediaRate());
    const mp4box::SampleEntryRecord& entry = *stsd.GetEntry(1);
    EXPECT_EQ(FourCC("mj2c"), entry.type);
    EXPECT_EQ(160, entry.width);
    EXPECT_EQ(120, entry.height);
    EXPECT_EQ(30000u, entry.timescale);
    // The name is stored with a length byte in front: 0x0F for 15 characters, so 16 bytes are
    // compared. The hex escape ends at the M because that is no hex digit.
    EXPECT_EQ(std::string("\x0FMotion JPEG2000"), std::string(reinterpret_cast<const char*>(entry.compressorName), 16));
    const Bytes box = entriestest::WriteBox(stsd);
    // 16 bytes of stsd header, version and entry count, 86 of visual sample entry, then the
    // 45-byte jp2h. The entry's type is therefore at offset 20 and the jp2h at 102.
    ASSERT_EQ(16u + 86 + 45, box.size());
    EXPECT_EQ("6D6A3263", Hex(box.data() + 20, 4));
    EXPECT_EQ("0000002D6A703268" "0000001669686472" "00000078000000A0", Hex(box.data() + 16 + 86, 24));

    // Read back: the entry keeps its jp2h, and the description writes the same bytes.
    mp4box::CMP4SampleDescriptionAtom read(&tree.context);
    ASSERT_EQ(0, entriestest::ReadBox(box, read));
    // Reading takes two steps: the box first, then its entries with the handler given. The jp2h is
    // looked up only after both.
    ASSERT_EQ(0, read.ReadEntries(FourCC("vide")));
    ASSERT_NE(nullptr, read.GetJp2Header());
    ASSERT_NE(nullptr, read.GetJp2Header()->GetImageHeader());
    EXPECT_EQ(160u, read.GetJp2Header()->GetImageHeader()->width);
    EXPECT_EQ(box, entriestest::WriteBox(read));
  }
}

}  // namespace
