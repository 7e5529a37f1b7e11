// The JPEG 2000 probes and header readers: raw codestreams (ISO/IEC 15444-1 annex A) and
// JP2 files (annex I) told apart, and other streams refused.
#include <gtest/gtest.h>

#include "spl/jpeg2000/codestream_builder.h"
#include "spl/jpeg2000/jp2_detectors.h"

namespace {

using j2ktest::Bytes;

// The probe fills a local descriptor and its siz is copied out even when the result is false, so a
// caller should read `out` only after true.
bool ProbeCodestream(const Bytes& data, bool scan, mux_mp4_jp2::JP2StreamDescriptor* out = nullptr) {
  mux_mp4_jp2::JP2StreamDescriptor det;
  const bool found = mux_mp4_jp2::ProbeJpeg2000Codestream(det, data.data(), static_cast<uint32_t>(data.size()), scan);
  if (out != nullptr) out->siz = det.siz;
  return found;
}

bool ProbeFiles(const Bytes& data, mux_mp4_mjp2::MJP2StreamDescriptor* out = nullptr) {
  mux_mp4_mjp2::MJP2StreamDescriptor det;
  const bool found = mux_mp4_mjp2::ProbeMotionJpeg2000(det, data.data(), static_cast<uint32_t>(data.size()));
  if (out != nullptr) {
    out->siz = det.siz;
    out->ihdr = det.ihdr;
    out->colr = det.colr;
  }
  return found;
}

// A row runs the same bytes through both probes, and no row expects both to accept.
TEST(Jpeg2000Detection, FixturesTakeOneRowEach) {
  struct Row {
    const char* fixture;
    bool codestream;  // taken by the raw codestream probe with the JP2 header scan
    bool files;       // taken by the JP2 file probe
  } rows[] = {
      {"jpeg2000_160x120.j2k", true, false},  {"jpeg2000_openjpeg.j2k", true, false},
      {"jpeg2000_comment_eoc.j2k", true, false}, {"jpeg2000_160x120.jp2", false, true},
      {"h264_bframes.264", false, false},     {"mpeg2_320x240.m2v", false, false},
      {"mpeg4_320x240.m4v", false, false},    {"aac_lc.adts", false, false},
      {"aac_lc.latm", false, false},          {"refused_random.bin", false, false},
  };
  for (const Row& row : rows) {
    const Bytes data = j2ktest::ReadFixture(row.fixture);
    // ReadFixture returns no bytes for a file it cannot open, and a row that expects two refusals
    // would then pass without testing its format.
    ASSERT_FALSE(data.empty()) << row.fixture;
    mux_mp4_jp2::JP2StreamDescriptor codestream;
    mux_mp4_mjp2::MJP2StreamDescriptor files;
    EXPECT_EQ(row.codestream, ProbeCodestream(data, true, &codestream)) << row.fixture;
    EXPECT_EQ(row.files, ProbeFiles(data, &files)) << row.fixture;
    if (row.codestream) {
      EXPECT_EQ(160u, codestream.siz.Xsiz);
      EXPECT_EQ(120u, codestream.siz.Ysiz);
      // Lsiz counts itself and what follows it: 2 + 2 + 32 + 2 bytes, then 3 for each component,
      // so three components give 47.
      EXPECT_EQ(47u, codestream.siz.Lsiz);
    }
    if (row.files) {
      EXPECT_EQ(160u, files.siz.Xsiz);
      EXPECT_EQ(160u, files.ihdr.WIDTH);
      EXPECT_EQ(120u, files.ihdr.HEIGHT);
      EXPECT_EQ(3u, files.ihdr.NC);
      EXPECT_EQ(18u, files.colr.EnumCS);
    }
  }
}

TEST(Jpeg2000Detection, HeaderScanTellsJp2Files) {
  const Bytes file = j2ktest::Jp2File(j2ktest::Codestream());
  // The first marker of a JP2 file is its codestream's SOC: only the header scan refuses it.
  EXPECT_FALSE(ProbeCodestream(file, true));
  EXPECT_TRUE(ProbeCodestream(file, false));
  Bytes raw = j2ktest::Codestream();
  EXPECT_TRUE(ProbeCodestream(raw, true));
  // The text goes after EOC, so the scan has to look past the end of the codestream. The tile data
  // of `raw` already holds 'jp2c' and was accepted above, so that type alone does not cause a
  // refusal.
  Bytes withJp2h = raw;
  j2ktest::Append(withJp2h, j2ktest::Text("..jp2h.."));
  EXPECT_FALSE(ProbeCodestream(withJp2h, true));
  EXPECT_TRUE(ProbeCodestream(withJp2h, false));
}

TEST(Jpeg2000Detection, CodestreamProbeNeedsItsMarkers) {
  // With no COM segment the parts measure 4 for SOC and the SIZ marker, 47 for SIZ, 14 for COD, 7
  // for QCD, 12 for SOT and 2 for SOD. A cut at 86 bytes is accepted and one at 84 is refused, so
  // the SOD marker itself must be there.
  const Bytes whole = j2ktest::Codestream();
  struct Row {
    const char* name;
    Bytes data;
    bool found;
  } rows[] = {
      {"junk before SOC", [&] { Bytes b = {0x00, 0x12, 0x34}; j2ktest::Append(b, whole); return b; }(), true},
      {"first marker not SOC", [&] { Bytes b = {0xFF, 0x52}; j2ktest::Append(b, whole); return b; }(), false},
      {"SOC without SIZ", [&] { Bytes b = {0xFF, 0x4F, 0xFF, 0x52, 0, 0}; j2ktest::Append(b, whole); return b; }(), false},
      // SOT and SOD of the first tile-part: the two markers after SIZ.
      {"up to SOD", Bytes(whole.begin(), whole.begin() + 4 + 47 + 14 + 7 + 12 + 2), true},
      {"up to SOT", Bytes(whole.begin(), whole.begin() + 4 + 47 + 14 + 7 + 12), false},
      {"SIZ cut", Bytes(whole.begin(), whole.begin() + 10), false},
      {"empty", Bytes(), false},
  };
  for (const Row& row : rows) EXPECT_EQ(row.found, ProbeCodestream(row.data, true)) << row.name;
}

TEST(Jpeg2000Detection, FileProbeTakesItsHeadersInAnyOrder) {
  const Bytes file = j2ktest::Jp2File(j2ktest::Codestream());
  EXPECT_TRUE(ProbeFiles(file));
  // 14 bytes are a whole ihdr payload: height and width of 4 bytes, a 2-byte component count and
  // four single bytes. Filling with 1 keeps all of them nonzero.
  const Bytes ihdr = j2ktest::Box("ihdr", Bytes(14, 1));
  const Bytes colr = j2ktest::Box("colr", {1, 0, 0, 0, 0, 0, 18});
  const Bytes colrMeth2 = j2ktest::Box("colr", {2, 0, 0, 9});
  const Bytes codestream = j2ktest::Codestream();
  // Starting at 2 leaves SOC out. The 16 bytes hold the SIZ marker, Lsiz, the 2 bytes after it,
  // width, height and 2 bytes more, so the file probe must accept a SIZ whose stated 47 bytes are
  // not all present.
  const Bytes siz(codestream.begin() + 2, codestream.begin() + 2 + 16);
  struct Row {
    const char* name;
    std::vector<Bytes> parts;
    bool found;
  } rows[] = {
      {"SIZ ihdr colr", {siz, ihdr, colr}, true},
      {"colr SIZ ihdr", {colr, siz, ihdr}, true},
      {"ihdr colr SIZ", {ihdr, colrMeth2, siz}, true},
      {"no SIZ", {ihdr, colr}, false},
      {"no colr", {siz, ihdr}, false},
      {"no ihdr", {colr, siz}, false},
  };
  for (const Row& row : rows) {
    // The parts are joined bare, with no signature, 'ftyp' or enclosing 'jp2h', so a row's result
    // depends on the three headers alone.
    Bytes data;
    for (const Bytes& part : row.parts) j2ktest::Append(data, part);
    EXPECT_EQ(row.found, ProbeFiles(data)) << row.name;
    // Every cut of the data is probed without reading past its end (sanitizer builds).
    for (size_t n = 0; n < data.size(); ++n) ProbeFiles(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n)));
  }
}

}  // namespace
