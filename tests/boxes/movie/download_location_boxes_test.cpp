// The progressive download information 'pdin' and base location 'bloc' boxes.
#include <gtest/gtest.h>

#include <string>

#include "boxes/movie/base_location_atom.h"
#include "boxes/movie/progressive_download_inf_atom.h"
#include "movie_fixture.h"

using namespace mp4box;
using namespace boxtest;

namespace {

const uint8_t* Text(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

TEST(DownloadBoxes, ProgressiveDownloadPairs) {
  Tree tree;
  CProgressiveDownloadInfAtom pdin(&tree.context);
  ASSERT_EQ(pdin.AddPair(819200, 3), 0);
  ASSERT_EQ(pdin.AddPair(1, 2), 0);
  const std::vector<uint8_t> bytes = Serialize(pdin);
  // The size 0x1C is 28: a 12-byte full box head and two pairs of 8 bytes. 819200 is 0xC8000, and
  // the pairs keep the order in which they were added.
  EXPECT_EQ(Hex(bytes), Strip("0000001C 7064696E 00000000 000C8000 00000003 00000001 00000002"));

  CMP4BaseStream stream;
  ASSERT_EQ(stream.AttachMemory(bytes.data(), bytes.size()), kOk);
  // Reading takes two steps. A plain atom consumes the header, then the typed box adopts it and
  // reads on from the stream's current position.
  CMP4BaseAtom header(&tree.context, 0);
  ASSERT_EQ(header.Read(stream), kOk);
  CProgressiveDownloadInfAtom read(&tree.context);
  read.AdoptHeader(header);
  ASSERT_EQ(read.Read(stream), kOk);
  ASSERT_EQ(read.GetPairs().size(), 2u);
  EXPECT_EQ(read.GetPairs()[0].rate, 819200u);
  EXPECT_EQ(read.GetPairs()[1].initialDelay, 2u);
}

TEST(DownloadBoxes, BaseLocationFields) {
  Tree tree;
  CBaseLocationAtom bloc(&tree.context);
  ASSERT_EQ(bloc.SetBaseLocation(Text("https://a.example.invalid/long/path"), 35), 0);
  ASSERT_EQ(bloc.SetBaseLocation(Text("https://b.invalid/"), 18), 0);
  // The new text has 18 bytes and the old one had 35. Looking at 40 bytes covers the whole stretch
  // where the old tail would show.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bloc.GetBaseLocation()), 40),
            std::string("https://b.invalid/") + std::string(22, '\0'))
      << "a shorter text leaves no tail of the longer";
  const std::string too_long(257, 'x');
  EXPECT_EQ(bloc.SetPurchaseLocation(Text("buy"), 3), 0);
  EXPECT_EQ(bloc.SetPurchaseLocation(Text(too_long.c_str()), 257), kNothingToDo);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bloc.GetPurchaseLocation()), 4), std::string("buy\0", 4))
      << "the field is kept";
  // 256 bytes fill the field exactly, leaving no room for a closing zero, and are still accepted.
  // One byte more was refused above.
  EXPECT_EQ(bloc.SetPurchaseLocation(Text(too_long.c_str()), 256), 0);
  EXPECT_EQ(bloc.SetBaseLocation(nullptr, 0), kNullArgument);
  const std::vector<uint8_t> bytes = Serialize(bloc);
  ASSERT_EQ(bytes.size(), 12u + 1024u);
  EXPECT_EQ(Hex(bytes, 0, 12), "0000040C626C6F6300000000");
  // The payload starts at 12. The base location takes 256 bytes, the purchase location the next
  // 256, up to 12 + 511, and the remaining 512 stay zero.
  EXPECT_EQ(bytes[12 + 256], 'x');
  EXPECT_EQ(bytes[12 + 511], 'x');
  EXPECT_EQ(bytes[12 + 512], 0);
}

}  // namespace
