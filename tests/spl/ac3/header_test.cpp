// AC-3 and E-AC-3 sync frame headers: the derived values of both syntaxes, both byte orders,
// and the codes that make a header invalid or short.
#include <gtest/gtest.h>

#include "spl/ac3/ac3_header.h"
#include "spl/ac3/ac3_scanner.h"
#include "spl/ac3/frame_builder.h"

namespace {

using ac3test::Ac3Fields;
using ac3test::Bytes;
using ac3test::Eac3Fields;
using SPL_AC3::AC3Hdr;

// A negative size parses the whole frame. Any other value hides the tail of the same bytes from
// the parser, so a truncated stream can be tried without building a shorter frame.
AC3Hdr Parsed(const Bytes& frame, int32_t size = -1) {
  AC3Hdr h;
  h.Parse(frame.data(), size < 0 ? static_cast<int32_t>(frame.size()) : size);
  return h;
}

TEST(Ac3Header, DerivedValuesOfBothSyntaxes) {
  struct Case {
    const char* name;
    Bytes frame;
    uint32_t rate, frameSize, bitRate, channels;
    // In units of 100 ns: 1536 samples at 48000 Hz last 32 ms, which is 320000. The expected
    // values are cut, not rounded: 1536 / 22050 s gives 696598.6 and is listed as 696598.
    int64_t duration;
  };
  Ac3Fields at44{};
  // At 44.1 kHz the frame size is not a round number: 384 * 320 / 147 is cut to 835 words, or 1670
  // bytes. The bit rate is expected from that real size, 1670 * 8 * 44100 / 1536 = 383578, not the
  // nominal 384000.
  at44.fscod = 1;
  Ac3Fields mono{};
  mono.fscod = 2;
  mono.acmod = 1;
  mono.lfeon = 0;
  mono.frmsizecod = 10;
  Ac3Fields dualMono{};
  // The low-frequency channel stays on from the defaults, so acmod 0 gives 2 + 1 = 3 channels.
  dualMono.acmod = 0;
  Eac3Fields short256{};
  // One block holds 256 samples instead of the 1536 of six blocks, so 256 bytes at 48 kHz make 256
  // * 8 * 48000 / 256 = 384000 bit/s.
  short256.numblkscod = 0;
  short256.frmsiz = 127;
  Eac3Fields reduced{};
  // With fscod 3 the builder writes fscod2 in place of numblkscod, so such a frame has no block
  // count of its own and is expected to last six blocks.
  reduced.fscod = 3;
  reduced.fscod2 = 1;
  reduced.frmsiz = 255;
  Eac3Fields at32{};
  at32.fscod = 2;
  at32.numblkscod = 0;
  at32.frmsiz = 63;
  Eac3Fields surround{};
  surround.acmod = 7;
  surround.lfeon = 1;
  const Case cases[] = {
      {"ac3 48k 5.1", ac3test::Ac3Frame(Ac3Fields{}), 48000, 1536, 384000, 6, 320000},
      {"ac3 44.1k", ac3test::Ac3Frame(at44), 44100, 1670, 383578, 6, 348299},
      {"ac3 32k mono", ac3test::Ac3Frame(mono), 32000, 480, 80000, 1, 480000},
      {"ac3 1+1 lfe", ac3test::Ac3Frame(dualMono), 48000, 1536, 384000, 3, 320000},
      {"eac3 one block", ac3test::Eac3Frame(short256), 48000, 256, 384000, 2, 53333},
      {"eac3 22.05k", ac3test::Eac3Frame(reduced), 22050, 512, 58800, 2, 696598},
      {"eac3 32k one block", ac3test::Eac3Frame(at32), 32000, 128, 128000, 2, 80000},
      {"eac3 5.1", ac3test::Eac3Frame(surround), 48000, 768, 192000, 6, 320000},
  };
  for (const Case& c : cases) {
    const AC3Hdr h = Parsed(c.frame);
    ASSERT_TRUE(h.IsValid()) << c.name;
    EXPECT_EQ(1, h.bigEndian) << c.name;
    EXPECT_EQ(c.rate, h.sampleRate) << c.name;
    EXPECT_EQ(c.frameSize, h.frameSize) << c.name;
    EXPECT_EQ(c.bitRate, h.bitRate) << c.name;
    EXPECT_EQ(c.channels, h.channelCount) << c.name;
    EXPECT_EQ(c.duration, h.frameDuration) << c.name;
    // The same frame with every word swapped reads the same.
    const AC3Hdr s = Parsed(ac3test::Swapped(c.frame));
    ASSERT_TRUE(s.IsValid()) << c.name;
    EXPECT_EQ(0, s.bigEndian) << c.name;
    EXPECT_EQ(h.frameSize, s.frameSize) << c.name;
    EXPECT_EQ(h.sampleRate, s.sampleRate) << c.name;
    EXPECT_EQ(h.acmod, s.acmod) << c.name;
    EXPECT_EQ(h.bsid, s.bsid) << c.name;
  }
}

TEST(Ac3Header, FieldsAndSubstreams) {
  AC3Hdr h = Parsed(ac3test::Ac3Frame(Ac3Fields{}));
  EXPECT_FALSE(h.IsEAC3());
  EXPECT_EQ(8, h.bsid);
  EXPECT_EQ(7, h.acmod);
  EXPECT_EQ(28, h.frmsizecod);
  EXPECT_EQ(0x1234, h.crc1);
  Eac3Fields dependent{};
  // The builder writes the channel map flag and the map for strmtyp 1 alone; with another type
  // chanmap would be dropped without notice.
  dependent.strmtyp = 1;
  dependent.substreamid = 0;
  dependent.chanmap = 0x0100;
  h = Parsed(ac3test::Eac3Frame(dependent));
  ASSERT_TRUE(h.IsValid());
  EXPECT_TRUE(h.IsEAC3());
  EXPECT_EQ(1, h.strmtyp);
  EXPECT_EQ(1, h.chanmape);
  EXPECT_EQ(0x0100, h.chanmap);
  Eac3Fields second{};
  second.substreamid = 2;
  // A bsmod that is not negative makes the builder write the informational metadata, which comes
  // after the mixing metadata flag. Reading 5 back shows that the parser kept its place up to
  // there.
  second.bsmod = 5;
  h = Parsed(ac3test::Eac3Frame(second));
  EXPECT_EQ(2, h.substreamid);
  EXPECT_EQ(5, h.bsmod);
  // bsid 17 and above is a syntax this reader does not know.
  Eac3Fields future{};
  future.bsid = 17;
  h = Parsed(ac3test::Eac3Frame(future));
  EXPECT_FALSE(h.IsValid());
  // Invalid without needing more data is a final answer: a caller can move on instead of waiting
  // for bytes that cannot help.
  EXPECT_FALSE(h.NeedsMoreData());
}

TEST(Ac3Header, ReservedCodesAndShortData) {
  Ac3Fields reservedRate{};
  reservedRate.fscod = 3;
  Ac3Fields reservedSize{};
  reservedSize.frmsizecod = 38;
  Eac3Fields reservedReduced{};
  reservedReduced.fscod = 3;
  reservedReduced.fscod2 = 3;
  // The builder has no table size for the two reserved AC-3 codes and pads those frames to 64
  // bytes. All three frames are long enough to hold their headers, so the codes themselves must
  // cause the refusal.
  for (const Bytes& frame : {ac3test::Ac3Frame(reservedRate), ac3test::Ac3Frame(reservedSize),
                             ac3test::Eac3Frame(reservedReduced)}) {
    const AC3Hdr h = Parsed(frame);
    EXPECT_FALSE(h.IsValid());
    EXPECT_FALSE(h.NeedsMoreData());
  }
  // AC-3 needs ten bytes even when its fields end earlier; E-AC-3 only its fields.
  const Bytes ac3 = ac3test::Ac3Frame(Ac3Fields{});
  // The fields the builder writes here end at bit 64, after eight bytes, so nine bytes fail on the
  // ten-byte minimum and not on a missing field.
  EXPECT_TRUE(Parsed(ac3, 9).NeedsMoreData());
  EXPECT_TRUE(Parsed(ac3, 10).IsValid());
  const Bytes eac3 = ac3test::Eac3Frame(Eac3Fields{});
  EXPECT_TRUE(Parsed(eac3, 9).IsValid());
  // bsid starts at bit 40 in both syntaxes. Five bytes stop just before it, so the parser cannot
  // yet tell which syntax it has.
  EXPECT_TRUE(Parsed(eac3, 5).NeedsMoreData());
  const Bytes junk = {0x0B, 0x78, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(Parsed(junk).IsValid());
  EXPECT_FALSE(Parsed(junk).NeedsMoreData());
}

TEST(Ac3Header, LongMixingMetadataInEitherOrder) {
  Eac3Fields f{};
  f.acmod = 7;
  f.lfeon = 1;
  f.mixingMetadata = true;
  f.mixdeflen = 31;  // 33 bytes of mixing data
  f.bsmod = 3;
  const Bytes frame = ac3test::Eac3Frame(f);
  for (const Bytes& b : {frame, ac3test::Swapped(frame)}) {
    AC3Hdr h = Parsed(b);
    ASSERT_TRUE(h.IsValid());
    EXPECT_EQ(3, h.bsmod);
    // The header runs to bit 345, so it needs 44 bytes. Forty bytes end inside the mixing data,
    // and the parser must ask for more rather than take bsmod from beyond the end.
    EXPECT_TRUE(Parsed(b, 40).NeedsMoreData());
  }
}

TEST(Ac3Header, ScannerFindsBothOrders) {
  Bytes data(300, 0x00);
  data[37] = 0x0B;
  data[38] = 0x77;
  data[201] = 0x77;
  data[202] = 0x0B;
  SPL_AC3::AC3Parser scanner;
  scanner.SetData(data.data(), static_cast<uint32_t>(data.size()));
  // Both sync words can be found at odd offsets, so the scan must not step by whole words. Each
  // call goes on behind the previous hit, and null marks the end of the data.
  EXPECT_EQ(data.data() + 37, scanner.FindNextSync());
  EXPECT_EQ(data.data() + 201, scanner.FindNextSync());
  EXPECT_EQ(nullptr, scanner.FindNextSync());
}

}  // namespace
