// Sony PCM files carry the NonRealTimeMeta document of their material in the movie's 'meta'.
#include <gtest/gtest.h>

#include <string>

#include "boxes/metadata/xml_test_support.h"
#include "e2e/aac_e2e_support.h"
#include "e2e/engine_box_walk.h"
#include "e2e/oracle.h"

namespace {

using aace2e::RunHost;
using oracle::ShellQuote;

// The text of the 'xml ' box in the movie's 'meta', or "".
std::string NrtDocument(const std::string& bytes) {
  enginetest::Box moov, meta, xml;
  // Each search stays inside the box found before it, so a 'meta' outside the movie does not
  // count. The added 8 steps over the parent's size and type.
  if (!enginetest::FindBox(bytes, 0, bytes.size(), "moov", &moov) ||
      !enginetest::FindBox(bytes, moov.offset + 8, moov.offset + moov.size, "meta", &meta) ||
      !enginetest::FindBox(bytes, meta.offset + 8, meta.offset + meta.size, "xml ", &xml)) {
    return "";
  }
  // Twelve bytes precede the text: size, type, and the version with flags. A box of 112 bytes thus
  // holds 100 bytes of text.
  return bytes.substr(xml.offset + 12, xml.size - 12);
}

TEST(NrtMetaMux, SonyPcmFileCarriesTheDocumentOfItsMaterial) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string video = oracle::FixturePath("mpeg2_1080i_hl.m2v");
  const std::string wav = oracle::FixturePath("entries_pcm_48k_s16.wav");
  const std::string out = dir.File("sony.mp4");
  ASSERT_EQ(RunHost("-p 5 -o " + ShellQuote(out) + " " + ShellQuote(video) + " " + ShellQuote(wav)), 0);
  const oracle::ProbeResult probe = oracle::ProbeClean(out);
  EXPECT_TRUE(probe.clean) << probe.diagnostics;
  // The raw source needs its input format named, while ffmpeg probes the muxed file by itself.
  EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(video, "mpegvideo"));
  EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(wav));

  const std::string text = NrtDocument(oracle::ReadFile(out));
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(xmltest::ValidatesAgainstNrtSchema(text)) << text;
  // These are matched as raw text, so attribute order and quoting count as well as the values. A
  // duration of 6 goes with an end at frame 5, as frame counts start at 0.
  for (const char* part : {"videoCodec=\"MPEG2HD35_1920_1080_MP@HL\"", "<Duration value=\"6\"/>",
                           "<LtcChange frameCount=\"5\" value=\"05000000\" status=\"end\"/>",
                           "aspectRatio=\"16:9\"", "<AudioFormat numOfChannel=\"2\">", "trackDst=\"CH2\""}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
}

}  // namespace
