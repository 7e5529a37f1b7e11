// The AMR storage format: magic matching, frame sizes of both bands and the probe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spl/amr/amr_frames.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The total counts the magic and the header byte too. The filler 0x55 carries type 10, which has
// size 0 in both bands, so one real frame header is present and the probe cases differ in length,
// not in later frames.
Bytes Stream(const std::string& magic, uint8_t header, size_t total) {
  Bytes b(magic.begin(), magic.end());
  b.push_back(header);
  b.resize(total, 0x55);
  return b;
}

TEST(AmrFrames, SizesOfEveryTypeOfBothBands) {
  // The sizes include the header byte, which is why type 15 counts 1 and not 0. A 0 marks a type
  // that has no frame.
  const uint32_t narrow[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};
  const uint32_t wide[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 0, 0, 0, 0, 1, 1};
  for (uint32_t type = 0; type < 16; ++type) {
    EXPECT_EQ(SPL_AMR::FrameSize(type, false), narrow[type]) << type;
    EXPECT_EQ(SPL_AMR::FrameSize(type, true), wide[type]) << type;
    // 0x84 sets a bit on each side of the four type bits, which must be masked away: type 7
    // becomes 0xBC and still reads as 7.
    EXPECT_EQ(SPL_AMR::FrameType(static_cast<uint8_t>(type << 3 | 0x84)), type);
  }
}

TEST(AmrFrames, MagicWholeOrInPart) {
  struct Case {
    std::string data;
    SPL_AMR::MagicMatch match;
    // Stays 0 until a magic is complete, so a caller cannot skip bytes on a partial match.
    uint32_t length;
  };
  // A prefix is data that may still grow into either magic, and that includes no data at all. The
  // first byte that fits neither one turns the answer into kNone, as the X in the last place of
  // "#!AMR-X" does. Bytes behind a whole magic do not count in its length.
  const Case cases[] = {
      {"#!AMR\n", SPL_AMR::MagicMatch::kNarrowBand, 6},  {"#!AMR\n\x3c", SPL_AMR::MagicMatch::kNarrowBand, 6},
      {"#!AMR-WB\n", SPL_AMR::MagicMatch::kWideBand, 9}, {"#", SPL_AMR::MagicMatch::kPrefix, 0},
      {"#!AMR", SPL_AMR::MagicMatch::kPrefix, 0},         {"#!AMR-W", SPL_AMR::MagicMatch::kPrefix, 0},
      {"", SPL_AMR::MagicMatch::kPrefix, 0},              {"#!AMR-X", SPL_AMR::MagicMatch::kNone, 0},
      {"#!AMRX", SPL_AMR::MagicMatch::kNone, 0},          {"RIFF", SPL_AMR::MagicMatch::kNone, 0},
  };
  for (const Case& c : cases) {
    const SPL_AMR::Magic m =
        SPL_AMR::MatchMagic(reinterpret_cast<const uint8_t*>(c.data.data()), static_cast<uint32_t>(c.data.size()));
    EXPECT_EQ(m.match, c.match) << c.data;
    EXPECT_EQ(m.length, c.length) << c.data;
  }
}

TEST(AmrFrames, Probe) {
  struct Case {
    const char* name;
    Bytes data;
    bool strict;
    bool accepted;
    uint32_t rate;
    uint32_t frameSize;
  };
  // The limits come in pairs around the threshold: a type 7 frame has 32 bytes, so totals of 32
  // and 31 differ in the relaxed mode, and 160 and 159 in the strict one, which wants five frames.
  // Type 9 shows that the band matters: 0x4C is accepted as wide band and refused as narrow band.
  // Type 15 is refused as a first frame although it has a size.
  const Case cases[] = {
      {"type 7", Stream("#!AMR\n", 0x3C, 32), false, true, 8000, 32},
      {"type 7 short of a frame", Stream("#!AMR\n", 0x3C, 31), false, false, 0, 0},
      {"type 7 five frames strict", Stream("#!AMR\n", 0x3C, 160), true, true, 8000, 32},
      {"type 7 short strict", Stream("#!AMR\n", 0x3C, 159), true, false, 0, 0},
      {"wide band 23.85 kbit/s", Stream("#!AMR-WB\n", 0x44, 61), false, true, 16000, 61},
      {"narrow-band SID", Stream("#!AMR\n", 0x44, 12), false, true, 8000, 6},
      {"wide-band SID", Stream("#!AMR-WB\n", 0x4C, 15), false, true, 16000, 6},
      {"narrow-band reserved", Stream("#!AMR\n", 0x4C, 100), false, false, 0, 0},
      {"no data first", Stream("#!AMR\n", 0x7C, 100), false, false, 0, 0},
      {"magic without a frame", Bytes{'#', '!', 'A', 'M', 'R', '\n'}, false, false, 0, 0},
      {"no magic", Bytes(100, 0x3C), false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SPL_AMR::AmrProbeResult r;
    EXPECT_EQ(SPL_AMR::ProbeAmr(r, c.data.data(), static_cast<uint32_t>(c.data.size()), c.strict), c.accepted)
        << c.name;
    // After a refusal the result fields are not checked, so nothing here promises their content.
    if (!c.accepted) continue;
    EXPECT_EQ(r.sampleRate, c.rate) << c.name;
    EXPECT_EQ(r.frameSize, c.frameSize) << c.name;
    EXPECT_EQ(r.probedLength, c.frameSize * (c.strict ? 5 : 1)) << c.name;
    EXPECT_EQ(r.wideBand, c.rate == 16000) << c.name;
    // The result points into the caller's buffer, at the magic and not at the first frame, so that
    // buffer must outlive it.
    EXPECT_EQ(r.data, c.data.data()) << c.name;
  }
}

TEST(AmrFrames, DefaultConfiguration) {
  uint8_t out[SPL_AMR::kConfigurationBytes];
  SPL_AMR::WriteDefaultConfiguration(false, out);
  EXPECT_EQ(Bytes(out, out + 9), (Bytes{'Q', 'U', 'O', 'R', 0, 0x81, 0xFF, 0, 1}));
  // Written over the first result in the same array; of the nine bytes compared, the sixth alone
  // depends on the band.
  SPL_AMR::WriteDefaultConfiguration(true, out);
  EXPECT_EQ(Bytes(out, out + 9), (Bytes{'Q', 'U', 'O', 'R', 0, 0x83, 0xFF, 0, 1}));
}

}  // namespace
