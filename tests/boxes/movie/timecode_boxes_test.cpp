// The QuickTime timecode boxes of a 'gmhd', byte for byte, and their reading.
#include <gtest/gtest.h>

#include "boxes/movie/graphic_media_header.h"
#include "movie_fixture.h"

using namespace mp4box;
using namespace boxtest;

namespace {

// Reads `bytes` (one whole box) into `box` after its header.
int32_t ReadInto(CMP4BaseAtom& box, const std::vector<uint8_t>& bytes, const MP4TreeContext& context) {
  CMP4BaseStream stream;
  if (stream.AttachMemory(bytes.data(), bytes.size()) != kOk) return kInvalid;
  // The header is read with a plain atom first and then handed to the real box. AdoptHeader must
  // come before Read, which continues behind the header and needs the adopted size to know where
  // the box ends.
  CMP4BaseAtom header(&context, 0);
  const int32_t status = header.Read(stream);
  if (status != kOk) return status;
  box.AdoptHeader(header);
  return box.Read(stream);
}

// Takes the stripped text two hex digits at a time; std::stoi throws when a pair does not start
// with a hex digit, so a typing error in a test fails loudly.
std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  const std::string s = Strip(hex);
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

// 0x2E = 46 bytes: 12 for header, version and flags, 8 for font, face, size and the reserved
// field, 12 for the two colours, then a length byte and 13 bytes of name.
constexpr char kDefaultTcmi[] =
    "0000002E 74636D69 00000000 000C 0000 000C 0000 000000000000 FFFF00000000 0D 4C7563696461204772616E6465";

// The sizes nest: 'tmcd' is 8 + 46 = 54 (0x36), and 'gmhd' is 8 + 24 + 54 = 86 (0x56). Init
// creates the children of 'gmhd', while the two leaf boxes have their defaults from construction.
TEST(TimecodeBoxes, Defaults) {
  Tree tree;
  CGraphicMediaInfoHeader gmin(&tree.context);
  EXPECT_EQ(Hex(Serialize(gmin)), Strip("00000018 676D696E 00000000 0040 8000 8000 8000 0000 0000"));
  CTimecodeMediaInformationAtom tcmi(&tree.context);
  EXPECT_EQ(Hex(Serialize(tcmi)), Strip(kDefaultTcmi));
  CGraphicMediaHeader gmhd(&tree.context);
  ASSERT_EQ(gmhd.Init(), 0);
  EXPECT_EQ(Hex(Serialize(gmhd)), Strip("00000056 676D6864 00000018 676D696E 00000000 0040 8000 8000 8000 0000 0000"
                                        "00000036 746D6364") +
                                      Strip(kDefaultTcmi));
}

// The layouts differ by the 2 reserved bytes before the colours. With a 9-byte name they add up to
// 42 (0x2A) and 40 (0x28) bytes. Reading one as the other would shift both colours and the name by
// 2 bytes, which is why every field is given a distinct value.
TEST(TimecodeBoxes, TcmiReadsBothLayouts) {
  Tree tree;
  const std::string colours = "010203040506 0A0B0C0D0E0F";
  const struct {
    const char* name;
    std::string hex;
  } cases[] = {
      {"with the reserved bytes", "0000002A 74636D69 00000000 0001 0002 0003 0000 " + colours + " 09 436F7572696572204E"},
      {"without them", "00000028 74636D69 00000000 0001 0002 0003 " + colours + " 09 436F7572696572204E"},
  };
  for (const auto& c : cases) {
    CTimecodeMediaInformationAtom tcmi(&tree.context);
    ASSERT_EQ(ReadInto(tcmi, Bytes(c.hex), tree.context), kOk) << c.name;
    EXPECT_EQ(tcmi.textFont, 1) << c.name;
    EXPECT_EQ(tcmi.textFace, 2) << c.name;
    EXPECT_EQ(tcmi.textSize, 3) << c.name;
    EXPECT_EQ(Hex(std::vector<uint8_t>(tcmi.textColor, tcmi.textColor + 6)), "010203040506") << c.name;
    EXPECT_EQ(Hex(std::vector<uint8_t>(tcmi.backgroundColor, tcmi.backgroundColor + 6)), "0A0B0C0D0E0F") << c.name;
    EXPECT_EQ(tcmi.fontName, "Courier N") << c.name;
  }
}

// Both boxes end in the middle of their fields. 'gmin' declares 18 bytes where 24 are needed, and
// 'tcmi' has 2 bytes left where its colours take 12.
TEST(TimecodeBoxes, OverrunsAreRefused) {
  Tree tree;
  CGraphicMediaInfoHeader gmin(&tree.context);
  EXPECT_EQ(ReadInto(gmin, Bytes("00000012 676D696E 00000000 0040 8000 80"), tree.context), kOverrun);
  CTimecodeMediaInformationAtom tcmi(&tree.context);
  EXPECT_EQ(ReadInto(tcmi, Bytes("00000016 74636D69 00000000 000C 0000 000C 0000 0000"), tree.context), kOverrun);
}

TEST(TimecodeBoxes, GraphicHeaderReadsItsChildren) {
  Tree tree;
  CGraphicMediaHeader written(&tree.context);
  ASSERT_EQ(written.Init(), 0);
  // Values other than the defaults show that the second header got them from the bytes. That
  // header is never initialised, so its children can only come from reading.
  written.GetInfoHeader()->balance = 7;
  written.GetTimecode()->GetInformation()->fontName = "Mono";
  const std::vector<uint8_t> bytes = Serialize(written);
  CGraphicMediaHeader read(&tree.context);
  ASSERT_EQ(ReadInto(read, bytes, tree.context), kOk);
  ASSERT_TRUE(read.GetInfoHeader() && read.GetTimecode() && read.GetTimecode()->GetInformation());
  EXPECT_EQ(read.GetInfoHeader()->balance, 7);
  EXPECT_EQ(read.GetTimecode()->GetInformation()->fontName, "Mono");
  EXPECT_EQ(Serialize(read), bytes);
}

}  // namespace
