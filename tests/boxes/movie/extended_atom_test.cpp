// The identification boxes of handheld-player files, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "boxes/movie/extended_atom.h"
#include "boxes/movie/movie_atom.h"
#include "movie_fixture.h"

using namespace mp4box;
using namespace boxtest;

namespace {

// The last 12 bytes of the 16-byte user type, as hex. The first four vary with the kind of box,
// for example 50524F46 for a profile box and 55534D54 for a metadata box, so each test puts them
// in front.
constexpr char kUserTail[] = "21D24FCEBB88695CFAC9C740";

// The UTF-16BE entries of a movie USMT box, after its 10-byte head and its time-zone entry:
// each {length, type, language, encoding, text, zero}.
struct Entry {
  uint32_t type;
  std::u16string text;
};

// Box fields are big-endian, so the first byte is the most significant.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

std::vector<Entry> Entries(const std::vector<uint8_t>& box) {
  std::vector<Entry> entries;
  // 24 bytes of box size, type and user type, then 22 bytes of record: its 10-byte head and the
  // 12-byte time-zone entry.
  size_t at = 24 + 22;
  while (at + 2 <= box.size()) {
    const uint16_t length = U16(box, at);
    // Length, type, language and encoding take 10 bytes. A smaller length cannot be an entry, and
    // a zero would keep the loop in place forever.
    if (length < 10) break;
    Entry e{U32(box, at + 2), {}};
    // The strict comparison leaves out the closing zero unit. "Café" has length 10 + 8 + 2 = 20,
    // so units are taken at 10, 12, 14 and 16, and 18 is skipped.
    for (size_t p = at + 10; p + 2 < at + length; p += 2) e.text.push_back(char16_t(U16(box, p)));
    entries.push_back(e);
    at += length;
  }
  return entries;
}

// SetTitle takes 16-bit units, not characters, so a surrogate pair counts as two.
std::vector<uint16_t> Units(const std::u16string& s) { return std::vector<uint16_t>(s.begin(), s.end()); }

TEST(ExtendedBox, ProfileBoxes) {
  for (const char* kind : {"h264", "mpg4"}) {
    Tree tree;
    CMP4ExtendedAtom box(&tree.context);
    box.SetKind(CMP4BaseAtom::TextToType(kind));
    box.SetVideoProfile(3);
    box.SetVideoSpacing(1, 1);
    // The frame rate is the first value divided by the third: 25000 / 1000 = 25, stored as 16.16
    // fixed point, 00190000, at offsets 132 and 136. The 48000 ends up in the audio part as
    // 0000BB80.
    box.SetFrameRate(25000.0f, 48000, 1000.0f);
    box.SetSize16(320, 240);
    box.SetParams32(500, 128, 700, 128);
    box.SetPair32(2, 1);
    const std::vector<uint8_t> bytes = Serialize(box);
    // 24 bytes of head, 8 of leading fields, then parts of 20, 44 and 52 bytes add up to 148. Both
    // kinds have this size, as they differ only in the eight codec bytes at offset 112.
    ASSERT_EQ(bytes.size(), 148u) << kind;
    const bool avc = std::string(kind) == "h264";
    EXPECT_EQ(Hex(bytes, 0, 24), Strip("00000094 75756964 50524F46") + kUserTail);
    EXPECT_EQ(Hex(bytes, 24, 8), "0000000000000003");
    EXPECT_EQ(Hex(bytes, 32, 20), Strip("00000014 46505246 00000000 00000000 00000000"));
    EXPECT_EQ(Hex(bytes, 52, 44), Strip("0000002C 41505246 00000000 00000002 6D703461 0000020F 00000000"
                                        "00000080 00000080 0000BB80 00000002"));
    EXPECT_EQ(Hex(bytes, 96, 24), Strip("00000034 56505246 00000000 00000001") +
                                      (avc ? Strip("61766331 014D4015") : Strip("6D703476 00000103")))
        << kind;
    EXPECT_EQ(Hex(bytes, 120, 28), Strip("00000002 000001F4 000002BC 00190000 00190000 0140 00F0 0001 0001"));
  }
}

TEST(ExtendedBox, TrackMetadataBox) {
  Tree tree;
  CMP4ExtendedAtom box(&tree.context);
  box.SetKind(FourCC("trak"));
  // 0x34 is 52: the 24-byte head and a record of 0x1C = 28 bytes, made of a 10-byte head and one
  // 18-byte entry.
  EXPECT_EQ(Hex(Serialize(box)), Strip("00000034 75756964 55534D54") + kUserTail +
                                     Strip("0000001C 4D544454 0001 0012 0000000A 55C4 0000 00000001 00000000"));
}

TEST(ExtendedBox, OneFrameTrackHasNoFrameRate) {
  Tree tree;
  CMP4ExtendedAtom box(&tree.context);
  box.SetKind(FourCC("h264"));
  // The divisor is zero here, so the rate field must come out as zero and not as the result of a
  // division.
  box.SetFrameRate(25000.0f, 48000, 0.0f);
  const std::vector<uint8_t> bytes = Serialize(box);
  ASSERT_EQ(bytes.size(), 148u);
  EXPECT_EQ(U32(bytes, 132), 0u);
}

TEST(ExtendedBox, MovieMetadataEntries) {
  const struct {
    const char* name;
    std::u16string title;
    std::u16string stored;
  } cases[] = {
      {"no title", u"", u"NULL"},
      {"non-ASCII title", u"Caf\u00E9", u"Caf\u00E9"},
      {"surrogate pair", u"a\U0001F600", u"a\U0001F600"},
  };
  for (const auto& c : cases) {
    Tree tree;
    CMP4ExtendedAtom box(&tree.context);
    box.SetKind(FourCC("auth"));
    const std::vector<uint16_t> units = Units(c.title);
    ASSERT_EQ(box.SetTitle(units.data(), units.size()), 0);
    ASSERT_EQ(box.SetString2("2027/01/04 03:57:00", 19), 0);
    // Stored as a signed 16-bit value: -300 is FED4, the last two bytes of the time-zone entry
    // checked below.
    box.SetTimeZoneOffset(-300);
    const std::vector<uint8_t> bytes = Serialize(box);
    ASSERT_FALSE(bytes.empty()) << c.name;
    EXPECT_EQ(U32(bytes, 0), bytes.size()) << c.name;
    EXPECT_EQ(Hex(bytes, 8, 4), "55534D54");
    EXPECT_EQ(U32(bytes, 24), bytes.size() - 24) << "the MTDT record fills the payload";
    EXPECT_EQ(Hex(bytes, 28, 18), Strip("4D544454 0004 000C 0000000B 55C4 0000 FED4")) << c.name;
    const std::vector<Entry> entries = Entries(bytes);
    // The record's own count is 4, because it includes the time-zone entry that Entries skips.
    ASSERT_EQ(entries.size(), 3u) << c.name;
    EXPECT_EQ(entries[0].type, 4u);
    EXPECT_EQ(entries[0].text, u"Quornelvane MP4 Multiplexer example.invalid");
    EXPECT_EQ(entries[1].type, 1u);
    EXPECT_EQ(entries[1].text, c.stored) << c.name;
    EXPECT_EQ(entries[2].type, 3u);
    EXPECT_EQ(entries[2].text, u"2027/01/04 03:57:00");
  }
}

TEST(ExtendedBox, CafeTitleIsUtf16BigEndian) {
  Tree tree;
  CMP4ExtendedAtom box(&tree.context);
  box.SetKind(FourCC("auth"));
  const std::vector<uint16_t> units = Units(u"Caf\u00E9");
  ASSERT_EQ(box.SetTitle(units.data(), units.size()), 0);
  const std::string hex = Hex(Serialize(box));
  // Type, language, encoding, text and closing zero. Searching for the run spares the test from
  // knowing the length of the entry before it.
  EXPECT_NE(hex.find(Strip("00000001 2A0E 0001 0043 0061 0066 00E9 0000")), std::string::npos);
}

// A title too long for the entry's 16-bit length is cut on a whole character.
TEST(ExtendedBox, LongTitlesFitTheirEntry) {
  // An entry has 12 bytes beside its text, so a 16-bit length leaves room for (65535 - 12) / 2 =
  // 32761 units. 1023 units fit whole, 40000 do not.
  for (const size_t length : {size_t{1023}, size_t{40000}}) {
    Tree tree;
    CMP4ExtendedAtom box(&tree.context);
    box.SetKind(FourCC("auth"));
    std::u16string title(length, u'x');
    if (length > 32761) {  // a pair across the cut of the long title
      // The pair takes units 32760 and 32761, so a plain cut after 32761 units would keep its
      // first half alone. The text has to stop at 32760 units.
      title[32760] = 0xD83D;
      title[32761] = 0xDE00;
    }
    const std::vector<uint16_t> units = Units(title);
    ASSERT_EQ(box.SetTitle(units.data(), units.size()), 0);
    const std::vector<uint8_t> bytes = Serialize(box);
    ASSERT_FALSE(bytes.empty()) << length;
    const std::vector<Entry> entries = Entries(bytes);
    ASSERT_EQ(entries.size(), 3u) << length;
    if (length == 1023) {
      EXPECT_EQ(entries[1].text, title);
    } else {
      EXPECT_EQ(entries[1].text, title.substr(0, 32760)) << "the pair stays whole";
    }
    // Finding the next entry in its place shows that the cut entry's length matches the bytes
    // written for it.
    EXPECT_EQ(entries[2].type, 3u);
  }
}

TEST(ExtendedBox, ReadAsMovieChild) {
  Tree tree;
  CMP4MovieAtom movie(&tree.context);
  ASSERT_EQ(movie.Init(), 0);
  auto* box = new CMP4ExtendedAtom(&tree.context);
  box->SetKind(FourCC("auth"));
  ASSERT_EQ(movie.AddChild(box), 0);
  const std::vector<uint8_t> bytes = Serialize(movie);
  ASSERT_FALSE(bytes.empty());

  CMP4BaseStream stream;
  ASSERT_EQ(stream.AttachMemory(bytes.data(), bytes.size()), kOk);
  CMP4BaseAtom header(&tree.context, 0);
  ASSERT_EQ(header.Read(stream), kOk);
  CMP4MovieAtom read(&tree.context);
  read.AdoptHeader(header);
  ASSERT_EQ(read.Read(stream), kOk);
  // The lookup uses 'uuid' because that is the box type in the file; the kind is known only from
  // the user type behind it.
  ASSERT_NE(read.FindChild(kUuidType), nullptr);
  EXPECT_EQ(read.FindChild(kUuidType)->GetBytesRead(), box->GetSize()) << "the whole box is consumed";

}

}  // namespace
