/*
 * Tests the H.263 picture header parser on hand-built headers, and the stream detector on joined
 * pictures and fixture files. A PictureSpec becomes bytes through Picture, and ParseCopy hands
 * those to the parser; Parsed adds the expectation that the parse succeeds. Failed parses are told
 * apart by NeedsMoreData, which must be true for a header cut short and false for an invalid one.
 * The detector tests run both of its modes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "spl/h263/picture_header.h"
#include "spl/h263/stream_descriptor.h"
#include "tests/spl/h263/builders.h"

namespace {

using namespace h263test;
using SPL_H263::H263HdrPicture;

// Parses from an exactly-sized heap copy, so that AddressSanitizer sees reads past the end.
bool ParseCopy(H263HdrPicture& header, const Bytes& bytes, size_t size) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
  // An empty vector's data() may be null, and memcpy must not get a null pointer even for no
  // bytes.
  if (size > 0) std::memcpy(exact.get(), bytes.data(), size);
  return header.Parse(exact.get(), static_cast<uint32_t>(size));
}

// Uses EXPECT_TRUE because gtest's ASSERT macros return without a value and this function returns
// a header; after a failed parse the caller's checks still run.
H263HdrPicture Parsed(const PictureSpec& spec) {
  H263HdrPicture header;
  EXPECT_TRUE(ParseCopy(header, Picture(spec), Picture(spec).size()));
  return header;
}

TEST(H263HeadersTest, SizesTypesAndDurations) {
  PictureSpec qcif;
  qcif.temporalReference = 17;
  qcif.inter = true;
  const H263HdrPicture plain = Parsed(qcif);
  EXPECT_EQ(plain.temporal_reference, 17);
  EXPECT_EQ(plain.GetWidth(), 176);
  EXPECT_EQ(plain.GetHeight(), 144);
  EXPECT_EQ(plain.picture_type, SPL_H263::kPictureP);
  EXPECT_EQ(plain.GetFrameDuration(), 333666);

  // Durations are in 100 ns units, rounded down. The custom clock is 1.8 MHz / (divisor * (1000 +
  // code)), so divisor 75 with code 1 gives 10000000 * 75 * 1001 / 1800000 = 417083. Without a
  // custom clock, or with divisor 0, 333666 is expected, one picture at 30000/1001 Hz. Format 6
  // codes width / 4 - 1 and height / 4: 79 and 60 stand for 320 x 240.
  const struct {
    uint32_t format, pwi, phi;
    bool customClock;
    uint32_t code, divisor, codingType;
    int32_t width, height;
    int64_t duration;
    uint32_t type;
  } kPlus[] = {
      {6, 351, 288, false, 0, 0, 0, 1408, 1152, 333666, SPL_H263::kPictureI},
      {6, 79, 60, true, 1, 75, 1, 320, 240, 417083, SPL_H263::kPictureP},  // 24000/1001 Hz
      {3, 0, 0, true, 1, 60, 3, 352, 288, 333666, SPL_H263::kPictureB},    // 30000/1001 Hz
      {3, 0, 0, true, 0, 30, 0, 352, 288, 166666, SPL_H263::kPictureI},    // 60 Hz
      {3, 0, 0, true, 0, 0, 0, 352, 288, 333666, SPL_H263::kPictureI},     // no divisor
  };
  for (const auto& c : kPlus) {
    PictureSpec s;
    s.sourceFormat = 7;
    s.extendedFormat = c.format;
    s.widthIndication = c.pwi;
    s.heightIndication = c.phi;
    s.customClock = c.customClock;
    s.conversionCode = c.code;
    s.divisor = c.divisor;
    s.codingType = c.codingType;
    const H263HdrPicture h = Parsed(s);
    EXPECT_EQ(h.GetWidth(), c.width) << c.divisor;
    EXPECT_EQ(h.GetHeight(), c.height) << c.divisor;
    EXPECT_EQ(h.GetFrameDuration(), c.duration) << c.divisor;
    EXPECT_EQ(h.picture_type, c.type) << c.divisor;
  }
}

// Without options (ufep 0) the picture type is still read; other ufep values are invalid.
TEST(H263HeadersTest, UfepAndCuts) {
  PictureSpec s;
  s.sourceFormat = 7;
  s.ufep = 0;
  s.codingType = 1;
  const H263HdrPicture h = Parsed(s);
  EXPECT_EQ(h.picture_type, SPL_H263::kPictureP);
  // Ufep 0 leaves out the part that carries the source format, so this header alone gives no size.
  EXPECT_EQ(h.GetWidth(), 0);
  s.ufep = 2;
  H263HdrPicture bad;
  EXPECT_FALSE(ParseCopy(bad, Picture(s), Picture(s).size()));
  EXPECT_FALSE(bad.NeedsMoreData());
  // Cut right after MPPTYPE (and the padding of its last byte): the custom size is to come.
  s.ufep = 1;
  s.extendedFormat = 6;
  const Bytes cut = Picture(s, true);
  EXPECT_FALSE(ParseCopy(bad, cut, cut.size()));
  EXPECT_TRUE(bad.NeedsMoreData());
  const Bytes whole = Picture(s);
  // The source format ends at bit 38 (22 + 8 + 2 + 3 + 3), in the fifth byte, so no prefix of 0 to
  // 4 bytes can hold it.
  for (size_t size = 0; size < 5; ++size) {
    EXPECT_FALSE(ParseCopy(bad, whole, size));
    EXPECT_TRUE(bad.NeedsMoreData()) << size;
  }
  // A wrong start code or a forbidden source format is invalid.
  Bytes wrong = whole;
  // The start code fills the upper six bits of the third byte, which is 0x80 here as the temporal
  // reference is 0; 0x84 sets its last bit and turns 0x20 into 0x21.
  wrong[2] = 0x84;
  EXPECT_FALSE(ParseCopy(bad, wrong, wrong.size()));
  EXPECT_FALSE(bad.NeedsMoreData());
  for (uint32_t format : {0u, 6u}) {
    PictureSpec f;
    f.sourceFormat = format;
    EXPECT_FALSE(ParseCopy(bad, Picture(f), Picture(f).size()));
    EXPECT_FALSE(bad.NeedsMoreData());
  }
}

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(H263DetectorTest, AcceptsItsFixturesAndRefusesTheOthers) {
  const struct {
    const char* name;
    bool accepted;
    int32_t width, height;
  } kFixtures[] = {
      {"h263_qcif.h263", true, 176, 144},    {"h263_qcif_15.h263", true, 176, 144},
      {"h263p_320x240.h263", true, 320, 240}, {"mpeg4_320x240.m4v", false, 0, 0},
      {"mpeg4_bframes.m4v", false, 0, 0},     {"mpeg2_320x240.m2v", false, 0, 0},
      {"h264_bframes.264", false, 0, 0},      {"aac_lc.adts", false, 0, 0},
      {"aac_lc.latm", false, 0, 0},           {"mp3_44100_cbr.mp3", false, 0, 0},
      {"ac3_48000_5_1.ac3", false, 0, 0},       {"entries_pcm_48k_s16.wav", false, 0, 0},
  };
  for (const auto& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const Bytes stream = ReadFixture(f.name);
    // A missing file reads as empty, and refusing an empty stream would let the refusal rows pass
    // without testing anything.
    ASSERT_FALSE(stream.empty());
    for (uint32_t mode : {0u, 1u}) {
      SPL_H263::H263StreamDescriptor d;
      EXPECT_EQ(d.Detect(stream.data(), static_cast<uint32_t>(stream.size()), mode), f.accepted) << mode;
      if (!f.accepted) continue;
      EXPECT_EQ(d.picture.GetWidth(), f.width);
      EXPECT_EQ(d.picture.GetHeight(), f.height);
      EXPECT_EQ(d.picture.picture_type, SPL_H263::kPictureI);
    }
  }
}

TEST(H263DetectorTest, Modes) {
  PictureSpec qcif;
  PictureSpec cif;
  cif.sourceFormat = 3;
  const Bytes three = Join({Picture(qcif), Picture(qcif), Picture(qcif)});
  // One detector serves all the calls, so a result left over from an accepted stream would show in
  // the refusals that follow.
  SPL_H263::H263StreamDescriptor d;
  EXPECT_TRUE(d.Detect(three.data(), static_cast<uint32_t>(three.size()), 0));
  EXPECT_EQ(d.GetDataSize(), Picture(qcif).size());
  EXPECT_TRUE(d.Detect(three.data(), static_cast<uint32_t>(three.size()), 1));
  // Mode 0 needs a picture at the first byte; mode 1 finds it anywhere.
  const Bytes late = Join({Bytes{1, 2, 3}, three});
  EXPECT_FALSE(d.Detect(late.data(), static_cast<uint32_t>(late.size()), 0));
  EXPECT_TRUE(d.Detect(late.data(), static_cast<uint32_t>(late.size()), 1));
  // Mode 1 needs three pictures of one source format.
  const Bytes two = Join({Picture(qcif), Picture(qcif)});
  EXPECT_TRUE(d.Detect(two.data(), static_cast<uint32_t>(two.size()), 0));
  EXPECT_FALSE(d.Detect(two.data(), static_cast<uint32_t>(two.size()), 1));
  const Bytes mixed = Join({Picture(qcif), Picture(qcif), Picture(cif)});
  EXPECT_FALSE(d.Detect(mixed.data(), static_cast<uint32_t>(mixed.size()), 1));
  EXPECT_FALSE(d.Detect(nullptr, 0, 0));
}

}  // namespace
