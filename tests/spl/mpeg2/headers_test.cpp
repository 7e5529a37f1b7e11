// The MPEG-1/2 video header readers: the edge cases of each header, bit-built headers with
// rare fields, and every field against ffmpeg's trace_headers output of the fixtures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "builders.h"
#include "spl/mpeg2/markers.h"
#include "spl/mpeg2/picture_geometry.h"
#include "spl/mpeg2/picture_headers.h"
#include "spl/mpeg2/sequence_extensions.h"
#include "spl/mpeg2/sequence_header.h"
#include "spl/sync_scanners.h"

namespace {

using namespace SPL_VES;
using namespace mpeg2test;

// Durations are in units of 100 ns, rounded to the nearest: 25 frames a second give 10000000 / 25
// = 400000, and 30000/1001 gives 333666.67, kept as 333667.
struct RateCase {
  uint32_t code;
  double rate;
  int64_t duration;
};

TEST(Mpeg2SequenceHeader, FrameRatesAndDurations) {
  // Codes 12 and 0 are accepted even in strict mode and read as 25 frames a second, the same as
  // code 3.
  const RateCase cases[] = {{4, 30000.0 / 1001, 333667}, {3, 25, 400000}, {1, 24000.0 / 1001, 417083},
                            {12, 25, 400000},            {0, 25, 400000}, {8, 60, 166667}};
  for (const RateCase& c : cases) {
    SequenceFields f;
    f.rateCode = c.code;
    const Bytes b = SequenceHeader(f);
    VESSeqHdr h;
    ASSERT_TRUE(h.Parse(b.data(), static_cast<uint32_t>(b.size()), true)) << c.code;
    EXPECT_DOUBLE_EQ(h.GetFrameRate(), c.rate) << c.code;
    EXPECT_EQ(h.frameDuration, c.duration) << c.code;
  }
}

// The ratio is compared only where `valid` is true; the zeros in the other rows are fillers.
struct AspectCase {
  uint32_t code;
  bool valid;
  int32_t numerator, denominator;
};

TEST(Mpeg2SequenceHeader, AspectCodes) {
  // Codes 8 and 14 are accepted but report 1:1, while 0 and 15 refuse the whole header.
  const AspectCase cases[] = {{0, false, 0, 0}, {15, false, 0, 0}, {1, true, 1, 1},   {2, true, 4, 3},
                              {3, true, 16, 9}, {4, true, 221, 100}, {8, true, 1, 1}, {14, true, 1, 1}};
  for (const AspectCase& c : cases) {
    SequenceFields f;
    f.aspect = c.code;
    const Bytes b = SequenceHeader(f);
    VESSeqHdr h;
    EXPECT_EQ(h.Parse(b.data(), static_cast<uint32_t>(b.size()), true), c.valid) << c.code;
    // The header is complete in all the rows, so a refusal is final and must not ask for more
    // bytes.
    EXPECT_FALSE(h.NeedsMoreData());
    if (!c.valid) continue;
    EXPECT_EQ(h.GetAspectRatioNumerator(), c.numerator) << c.code;
    EXPECT_EQ(h.GetAspectRatioDenominator(), c.denominator) << c.code;
  }
}

TEST(Mpeg2SequenceHeader, IntraMatrixNeedsItsBytes) {
  SequenceFields f;
  f.intraMatrix = true;
  Bytes b = SequenceHeader(f);
  // The size is 4 bytes of start code, 8 bytes of fields and flags, and 64 bytes of matrix. The
  // matrix starts one bit before a byte boundary, so the second flag is the lowest bit of the last
  // byte.
  ASSERT_EQ(b.size(), 76u);
  b.back() |= 0x01;  // load_non_intra_quantiser_matrix, the bit after the matrix
  VESSeqHdr h;
  // Setting the second flag announces another matrix of 64 bytes that the buffer lacks, yet the
  // header is accepted: only the intra matrix has to be present.
  EXPECT_TRUE(h.Parse(b.data(), 76, true));
  EXPECT_EQ(h.load_intra_quantiser_matrix, 1);
  EXPECT_EQ(h.load_non_intra_quantiser_matrix, 1);
  // The two short sizes differ in kind. At 75 bytes the fixed part is there and the matrix is cut,
  // which is a plain refusal; at 11 bytes the fixed part itself is cut, and the reader waits for
  // more.
  EXPECT_FALSE(h.Parse(b.data(), 75, true));
  EXPECT_FALSE(h.NeedsMoreData()) << "a header shorter than its matrix is not waiting";
  EXPECT_FALSE(h.Parse(b.data(), 11, true));
  EXPECT_TRUE(h.NeedsMoreData());
  EXPECT_FALSE(h.Parse(SequenceExtension().data(), 12, true)) << "wrong start code";
  // The call with 11 bytes left this reader waiting, so the check also shows that a later Parse
  // clears that state.
  EXPECT_FALSE(h.NeedsMoreData());
}

TEST(Mpeg2SequenceExtension, ProfilesLevelsAndBitRate) {
  struct Case {
    uint8_t indication;
    uint32_t profile, level;
  };
  // Profile and level are mapped values, not the coded nibbles: 0x48 has nibbles 4 and 8 and gives
  // 2 and 2. With the top bit set the mapping is a different one: the low nibble 5 gives level 5
  // in 0x45 but level 2 in 0x85. 0x81 maps to 0 for both.
  const Case cases[] = {{0x48, 2, 2}, {0x85, 6, 2}, {0x45, 2, 5}, {0x82, 6, 4}, {0x8E, 7, 1},
                        {0x14, 5, 4}, {0x5A, 1, 1}, {0x81, 0, 0}, {0x66, 0, 3}};
  for (const Case& c : cases) {
    const Bytes b = SequenceExtension(c.indication);
    VESSeqExt e;
    ASSERT_TRUE(e.Parse(b.data(), static_cast<uint32_t>(b.size()), true));
    EXPECT_EQ(e.profile, c.profile) << int(c.indication);
    EXPECT_EQ(e.level, c.level) << int(c.indication);
    EXPECT_EQ(e.chromaFormat, 1u);
  }
  // The extension holds the upper 12 of 30 bits: above 104.8576 Mbit/s they count.
  SequenceFields f;
  // All 18 bits of the header's value are set, so whatever the extension adds must come in above
  // them.
  f.bitRate = 0x3FFFF;
  const Bytes hb = SequenceHeader(f);
  const Bytes eb = SequenceExtension(0x48, 0x001);
  VESSeqHdr h;
  VESSeqExt e;
  ASSERT_TRUE(h.Parse(hb.data(), static_cast<uint32_t>(hb.size()), true));
  ASSERT_TRUE(e.Parse(eb.data(), static_cast<uint32_t>(eb.size()), true));
  EXPECT_EQ(e.bit_rate_extension, 1);
  // The extension's 1 stands at bit 18 and adds 0x40000 to 0x3FFFF. The units are 400 bit/s, so
  // the result is 524287 * 400 = 209714800. Without an extension the header's part alone counts.
  EXPECT_EQ(SequenceBitRate(h, &e), uint64_t{0x7FFFF} * 400);
  EXPECT_EQ(SequenceBitRate(h, nullptr), uint64_t{0x3FFFF} * 400);
  const Bytes top = SequenceExtension(0x48, 0xFFF);
  ASSERT_TRUE(e.Parse(top.data(), static_cast<uint32_t>(top.size()), true));
  // Parsing into `e` again replaces the earlier extension. With all 30 bits set the rate is
  // 429496729200 bit/s, which does not fit in 32 bits, so the arithmetic has to be 64-bit
  // throughout.
  EXPECT_EQ(SequenceBitRate(h, &e), ((uint64_t{0xFFF} << 18) | 0x3FFFF) * 400);
}

TEST(Mpeg2PictureCodingExtension, CompositeDisplayFields) {
  RbspWriter w = StartCode(0xB5);
  // The four f_code values differ from one another, so a reader that swaps two of them is noticed.
  // For the same reason the flags below alternate between 1 and 0: a shift by one bit changes
  // nearly all of them.
  w.U(4, 8).U(4, 1).U(4, 2).U(4, 3).U(4, 4).U(2, 1).U(2, 2);
  // top_field_first … progressive_frame, then composite_display_flag
  w.U(1, 1).U(1, 0).U(1, 1).U(1, 0).U(1, 1).U(1, 0).U(1, 1).U(1, 0).U(1, 1).U(1, 1);
  // These 20 bits are in the header only because composite_display_flag, the last bit written
  // above, is 1.
  w.U(1, 1).U(3, 5).U(1, 1).U(7, 0x55).U(8, 0xA7);
  VESPictureCodingExt x;
  ASSERT_TRUE(x.Parse(w.Data().data(), static_cast<uint32_t>(w.Data().size())));
  EXPECT_EQ(x.f_code[0][0], 1);
  EXPECT_EQ(x.f_code[1][1], 4);
  EXPECT_EQ(x.intra_dc_precision, 1);
  EXPECT_EQ(x.picture_structure, 2);
  // Structure 2 is a bottom field, so the picture counts as a field and not as a frame.
  EXPECT_TRUE(x.IsField());
  EXPECT_EQ(x.top_field_first, 1);
  EXPECT_EQ(x.frame_pred_frame_dct, 0);
  EXPECT_EQ(x.repeat_first_field, 1);
  EXPECT_EQ(x.chroma_420_type, 0);
  EXPECT_EQ(x.progressive_frame, 1);
  EXPECT_EQ(x.composite_display_flag, 1);
  EXPECT_EQ(x.v_axis, 1);
  EXPECT_EQ(x.field_sequence, 5);
  EXPECT_EQ(x.sub_carrier, 1);
  EXPECT_EQ(x.burst_amplitude, 0x55);
  EXPECT_EQ(x.sub_carrier_phase, 0xA7);
  // The header takes 86 bits with its start code, and 8 bytes hold 64 of them. A cut here means
  // waiting for more data, unlike the cut matrix of a sequence header.
  EXPECT_FALSE(x.Parse(w.Data().data(), 8)) << "the composite fields are cut off";
  EXPECT_TRUE(x.NeedsMoreData());
}

TEST(Mpeg2Gop, TimeCodeRangesOnlyInStrictMode) {
  // Five bits can code hours up to 31. An hour of 25 is refused in strict mode, while the lenient
  // mode accepts it and keeps the value as coded.
  const Bytes late = Gop(false, 25);
  VESGop g;
  EXPECT_FALSE(g.Parse(late.data(), static_cast<uint32_t>(late.size()), true));
  EXPECT_TRUE(g.Parse(late.data(), static_cast<uint32_t>(late.size()), false));
  EXPECT_EQ(g.time_code_hours, 25);
  // The builder's arguments are closed, hours and drop frame, so this is a closed group at hour 1
  // with the drop flag set. Both flags were 0 in the group parsed before into the same reader.
  const Bytes dropped = Gop(true, 1, true);
  ASSERT_TRUE(g.Parse(dropped.data(), static_cast<uint32_t>(dropped.size()), true));
  EXPECT_EQ(g.drop_frame_flag, 1);
  EXPECT_EQ(g.closed_gop, 1);
}

TEST(Mpeg2PictureHeader, CodingTypes) {
  for (uint32_t type = 0; type < 8; ++type) {
    Bytes b = PictureHeader(type == 0 || type > 4 ? 1 : type, 7);
    // The 10 bits of the temporal reference fill byte 4 and the top two bits of byte 5. The type
    // is the next three bits, which is the mask 0x38; the shift binds tighter than the OR.
    b[5] = static_cast<uint8_t>((b[5] & ~0x38) | type << 3);  // picture_coding_type
    VESPictureHdr p;
    const bool valid = type >= 1 && type <= 4;
    EXPECT_EQ(p.Parse(b.data(), static_cast<uint32_t>(b.size())), valid) << type;
    // After a refusal pictureType reads 0 and not the refused code.
    EXPECT_EQ(p.pictureType, valid ? type : 0u) << type;
    if (valid) {
      EXPECT_EQ(p.temporal_reference, 7);
    }
  }
}

TEST(Mpeg2Markers, UserDataAndSystemCodes) {
  // The arrays below are read by the same index. The third row has a code below the system range,
  // and the fourth has a system code behind a broken prefix.
  const uint8_t codes[][4] = {{0, 0, 1, 0xBA}, {0, 0, 1, 0xFF}, {0, 0, 1, 0xB8}, {0, 1, 1, 0xBA}, {0, 0, 1, 0xB2}};
  const bool system[] = {true, true, false, false, false};
  const bool user[] = {false, false, false, false, true};
  for (size_t i = 0; i < 5; ++i) {
    VESSystemHdr s;
    VESHdrUserData u;
    EXPECT_EQ(s.Parse(codes[i], 4), system[i]) << i;
    EXPECT_EQ(u.Parse(codes[i], 4), user[i]) << i;
  }
  VESHdrUserData u;
  // Three bytes end before the code value, so the reader must ask for more and not refuse for
  // good.
  EXPECT_FALSE(u.Parse(codes[4], 3));
  EXPECT_TRUE(u.NeedsMoreData());
}

TEST(Mpeg2Geometry, SampleAspectOfBothStandards) {
  struct Case {
    uint32_t width, height, aspect;
    bool mpeg2;
    uint16_t h, v;
  };
  // MPEG-2 codes the display aspect, MPEG-1 height over width of a pel.
  const Case cases[] = {{720, 480, 3, true, 32, 27},   {720, 576, 2, true, 16, 15}, {320, 240, 1, true, 1, 1},
                        {320, 240, 4, true, 663, 400}, {352, 288, 8, false, 10921, 10000},
                        {352, 288, 1, false, 1, 1},    {352, 240, 2, false, 928, 625}};
  for (const Case& c : cases) {
    SequenceFields f;
    f.width = c.width;
    f.height = c.height;
    f.aspect = c.aspect;
    const Bytes hb = SequenceHeader(f);
    const Bytes eb = SequenceExtension();
    VESSeqHdr h;
    VESSeqExt e;
    ASSERT_TRUE(h.Parse(hb.data(), static_cast<uint32_t>(hb.size()), true));
    // For an MPEG-1 row the extension stays unparsed but is still passed to GeometryOf, which must
    // then use the MPEG-1 meaning of the aspect code.
    if (c.mpeg2) {
      ASSERT_TRUE(e.Parse(eb.data(), static_cast<uint32_t>(eb.size()), true));
    }
    const PictureGeometry g = GeometryOf(h, &e);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.hSpacing, c.h) << c.width << "x" << c.height << " " << c.aspect;
    EXPECT_EQ(g.vSpacing, c.v) << c.width << "x" << c.height << " " << c.aspect;
  }
}

// ---- against ffmpeg's traces -----------------------------------------------------------

using Fields = std::map<std::string, int64_t>;
// One title line of the trace and the values listed under it. A name that occurs twice under a
// title keeps its last value.
struct Traced {
  std::string kind;
  Fields fields;
};

// The headers of the trace after its extradata part, in stream order.
std::vector<Traced> ReadTrace(const std::string& path) {
  // A trace that cannot be opened gives an empty list; the comparison then fails at the first
  // header of the stream.
  std::ifstream in(path);
  std::vector<Traced> headers;
  bool inPackets = false;
  for (std::string line; std::getline(in, line);) {
    // The text of interest follows the first "] ", which closes the log prefix. Lines without one
    // are skipped.
    const size_t close = line.find("] ");
    if (close == std::string::npos) continue;
    const std::string text = line.substr(close + 2);
    if (text.rfind("Packet:", 0) == 0) {
      inPackets = true;
      continue;
    }
    // Headers listed before the first "Packet:" line are dropped, because the stream is read once
    // from its start and they would be counted twice.
    if (!inPackets) continue;
    // Titles and fields are told apart by the first character: a field line starts with its bit
    // position, a title does not.
    if (!text.empty() && !isdigit(static_cast<unsigned char>(text[0]))) {
      // "Extension Data" introduces the extension named on the next title line.
      if (text == "Extension Data") continue;
      headers.push_back({text, {}});
      continue;
    }
    // Searching from the right finds the value even if the text before it holds another " = ".
    // Field lines that come before any title have nowhere to go and are dropped.
    const size_t equals = text.rfind(" = ");
    if (headers.empty() || equals == std::string::npos) continue;
    // Position digits and spaces are skipped, and the name runs to the next space: "48
    // frame_rate_code 0011 = 3" gives frame_rate_code and 3.
    std::string name = text.substr(text.find_first_not_of("0123456789 "));
    name = name.substr(0, name.find(' '));
    headers.back().fields[name] = std::stoll(text.substr(equals + 3));
  }
  return headers;
}

// A field missing from the trace is passed over, since some fields are coded only under a
// condition. The name must therefore match the trace exactly: a misspelt one compares nothing and
// still passes.
void ExpectField(const Traced& t, const char* name, int64_t value) {
  const auto it = t.fields.find(name);
  if (it == t.fields.end()) return;  // not traced for this header
  EXPECT_EQ(it->second, value) << t.kind << " " << name;
}

// These are the fields as coded. Derived values such as the frame duration have no counterpart in
// the trace and are covered by the tests above.
void CompareSequence(const Traced& t, const VESSeqHdr& h) {
  ExpectField(t, "horizontal_size_value", h.horizontal_size_value);
  ExpectField(t, "vertical_size_value", h.vertical_size_value);
  ExpectField(t, "aspect_ratio_information", h.aspect_ratio_information);
  ExpectField(t, "frame_rate_code", h.frame_rate_code);
  ExpectField(t, "bit_rate_value", h.bit_rate_value);
  ExpectField(t, "vbv_buffer_size_value", h.vbv_buffer_size_value);
  ExpectField(t, "constrained_parameters_flag", h.constrained_parameters_flag);
  ExpectField(t, "load_intra_quantiser_matrix", h.load_intra_quantiser_matrix);
  ExpectField(t, "load_non_intra_quantiser_matrix", h.load_non_intra_quantiser_matrix);
}

void CompareExtension(const Traced& t, const VESSeqExt& e) {
  // The trace has the indication byte, so the raw byte is compared here and not the mapped profile
  // and level.
  ExpectField(t, "profile_and_level_indication", e.profile_and_level_indication);
  ExpectField(t, "progressive_sequence", e.progressive_sequence);
  ExpectField(t, "chroma_format", e.chroma_format);
  ExpectField(t, "horizontal_size_extension", e.horizontal_size_extension);
  ExpectField(t, "vertical_size_extension", e.vertical_size_extension);
  ExpectField(t, "bit_rate_extension", e.bit_rate_extension);
  ExpectField(t, "vbv_buffer_size_extension", e.vbv_buffer_size_extension);
  ExpectField(t, "low_delay", e.low_delay);
  ExpectField(t, "frame_rate_extension_n", e.frame_rate_extension_n);
  ExpectField(t, "frame_rate_extension_d", e.frame_rate_extension_d);
}

void CompareDisplay(const Traced& t, const VESHdrSeqDisplayExt& d) {
  ExpectField(t, "video_format", d.video_format);
  // The three colour fields after this flag are coded only when it is 1; without them in the
  // trace, ExpectField skips the comparison.
  ExpectField(t, "colour_description", d.colour_description);
  ExpectField(t, "colour_primaries", d.colour_primaries);
  ExpectField(t, "transfer_characteristics", d.transfer_characteristics);
  ExpectField(t, "matrix_coefficients", d.matrix_coefficients);
  ExpectField(t, "display_horizontal_size", d.display_horizontal_size);
  ExpectField(t, "display_vertical_size", d.display_vertical_size);
}

void CompareGop(const Traced& t, const VESGop& g) {
  // The trace gives the 25-bit time_code whole: drop flag, hours, minutes, marker, seconds, pictures.
  const int64_t timeCode = int64_t{g.drop_frame_flag} << 24 | int64_t{g.time_code_hours} << 19 |
                           int64_t{g.time_code_minutes} << 13 | 1 << 12 | int64_t{g.time_code_seconds} << 6 |
                           g.time_code_pictures;
  ExpectField(t, "time_code", timeCode);
  ExpectField(t, "closed_gop", g.closed_gop);
  ExpectField(t, "broken_link", g.broken_link);
}

void ComparePicture(const Traced& t, const VESPictureHdr& p) {
  ExpectField(t, "temporal_reference", p.temporal_reference);
  ExpectField(t, "picture_coding_type", p.picture_coding_type);
  ExpectField(t, "vbv_delay", p.vbv_delay);
  // The vector fields belong to P and B pictures, the backward pair to B alone. For other types
  // the trace has no such names and nothing is compared.
  ExpectField(t, "full_pel_forward_vector", p.full_pel_forward_vector);
  ExpectField(t, "forward_f_code", p.forward_f_code);
  ExpectField(t, "full_pel_backward_vector", p.full_pel_backward_vector);
  ExpectField(t, "backward_f_code", p.backward_f_code);
}

void CompareCoding(const Traced& t, const VESPictureCodingExt& x) {
  ExpectField(t, "f_code[0][0]", x.f_code[0][0]);
  ExpectField(t, "f_code[0][1]", x.f_code[0][1]);
  ExpectField(t, "f_code[1][0]", x.f_code[1][0]);
  ExpectField(t, "f_code[1][1]", x.f_code[1][1]);
  ExpectField(t, "intra_dc_precision", x.intra_dc_precision);
  ExpectField(t, "picture_structure", x.picture_structure);
  ExpectField(t, "top_field_first", x.top_field_first);
  ExpectField(t, "frame_pred_frame_dct", x.frame_pred_frame_dct);
  ExpectField(t, "concealment_motion_vectors", x.concealment_motion_vectors);
  ExpectField(t, "q_scale_type", x.q_scale_type);
  ExpectField(t, "intra_vlc_format", x.intra_vlc_format);
  ExpectField(t, "alternate_scan", x.alternate_scan);
  ExpectField(t, "repeat_first_field", x.repeat_first_field);
  ExpectField(t, "chroma_420_type", x.chroma_420_type);
  ExpectField(t, "progressive_frame", x.progressive_frame);
  // The values that depend on this flag are not compared here; the bit-built header in
  // CompositeDisplayFields covers them.
  ExpectField(t, "composite_display_flag", x.composite_display_flag);
}

TEST(Mpeg2HeaderTrace, EveryFieldEqualsTheTrace) {
  int fixtures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(MP4MUX_FIXTURES_DIR)) {
    const std::string path = entry.path().string();
    // The trace of a stream lies beside it under the stream's full name with ".headers" added, so
    // cutting that suffix gives the path of the stream.
    if (entry.path().extension() != ".headers") continue;
    ++fixtures;
    const std::string stream = path.substr(0, path.size() - std::string(".headers").size());
    SCOPED_TRACE(stream);
    std::ifstream in(stream, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const Bytes es((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<Traced> traced = ReadTrace(path);
    size_t next = 0;
    // Takes the next header of the trace and moves on. A wrong kind is reported but still
    // consumed, so the walk goes on; null means that the trace has run out. ASSERT macros cannot
    // be used here because they return no value.
    auto expectKind = [&](const char* kind) -> const Traced* {
      EXPECT_LT(next, traced.size());
      if (next >= traced.size()) return nullptr;
      EXPECT_EQ(traced[next].kind, kind);
      return &traced[next++];
    };
    VESParser scanner;
    scanner.SetData(es.data(), static_cast<uint32_t>(es.size()));
    const uint8_t* p = scanner.FindNextSync();
    while (p != nullptr) {
      const uint8_t* q = scanner.FindNextSync();
      const uint32_t size = static_cast<uint32_t>((q != nullptr ? q : es.data() + es.size()) - p);
      // Reading p[3] relies on the scanner handing out whole start codes of four bytes.
      const uint8_t code = p[3];
      VESSeqHdr h;
      VESSeqExt e;
      VESHdrSeqDisplayExt d;
      VESPictureCodingExt x;
      VESGop g;
      VESPictureHdr pic;
      // Codes without a branch here, such as slices, are passed over and take nothing from the
      // trace.
      if (code == 0xB3) {
        ASSERT_TRUE(h.Parse(p, size, true));
        if (const Traced* t = expectKind("Sequence Header")) CompareSequence(*t, h);
      } else if (code == 0xB8) {
        ASSERT_TRUE(g.Parse(p, size, true));
        if (const Traced* t = expectKind("Group of Pictures Header")) CompareGop(*t, g);
      } else if (code == 0x00) {
        ASSERT_TRUE(pic.Parse(p, size));
        if (const Traced* t = expectKind("Picture Header")) ComparePicture(*t, pic);
      } else if (code == 0xB5 && e.Parse(p, size, true)) {
        if (const Traced* t = expectKind("Sequence Extension")) CompareExtension(*t, e);
      } else if (code == 0xB5 && d.Parse(p, size, true)) {
        if (const Traced* t = expectKind("Sequence Display Extension")) CompareDisplay(*t, d);
      } else if (code == 0xB5 && x.Parse(p, size)) {
        if (const Traced* t = expectKind("Picture Coding Extension")) CompareCoding(*t, x);
      } else if (code == 0xB2) {
        // User data and the end code have no fields to compare, but they must still use up their
        // entries to keep `next` in step.
        expectKind("User Data");
      } else if (code == 0xB7) {
        expectKind("Sequence End");
      }
      p = q;
    }
    // Catches a trace that lists more headers than the walk over the stream found.
    EXPECT_EQ(next, traced.size()) << "headers the readers did not meet";
  }
  // Without this minimum, a directory with no traces would pass with nothing compared.
  EXPECT_GE(fixtures, 7);
}

}  // namespace
