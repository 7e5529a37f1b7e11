/*
 * Builds NonRealTimeMeta documents with the NrtMeta functions and compares them with exact text,
 * with attribute fragments and with the schema. Document runs the whole sequence of calls on a
 * fresh box, while Timecode sets up just enough state to convert one frame number. Clock and
 * random bytes come in through NrtMetaSources, so a fixed clock and zeroed bytes make the output
 * repeatable. Written times also depend on the process time zone, which ScopedTimeZone pins where
 * a test compares them.
 */
#include "boxes/metadata/nrt_meta.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "boxes/box_test_support.h"
#include "boxes/metadata/xml_test_support.h"

namespace {

using mp4box::CMP4XMLAtom;
using mp4box::NrtMetaSources;
using mp4box::NrtMetaState;
using mp4box::NrtVideoParams;
namespace NrtMeta = mp4box::NrtMeta;

constexpr int64_t kClock = 1700000000;  // 2023-11-14T22:13:20 UTC

int64_t FixedNow() { return kClock; }
bool ZeroBytes(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes[i] = 0;
  return true;
}

// Runs with the time zone set to `zone`, restoring the previous one.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // Copied because the setenv below may invalidate the pointer getenv returned.
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    // Makes the C library take up the new TZ value; changing the environment alone need not reach
    // later local time conversions.
    tzset();
  }
  ~ScopedTimeZone() {
    // A variable that was unset is removed again, since an empty TZ is not the same as none.
    if (had_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

NrtVideoParams Video1080(uint32_t rate, uint32_t structure) {
  NrtVideoParams v;
  v.frameRate = rate;
  v.pictureStructure = structure;
  v.width = 1920;
  v.height = 1080;
  v.profile = 2;
  v.level = 4;
  v.bitRate = 35000000;
  // The second number is written first: 9 and 16 come out as aspectRatio "16:9".
  v.aspectFirst = 9;
  v.aspectSecond = 16;
  return v;
}

// The document of `frames` frames of `video` with two audio channels, in the engine's order.
std::string Document(const NrtVideoParams& video, uint32_t frames, bool dropFrame, const uint8_t* umid = nullptr,
                     NrtMetaSources sources = {FixedNow, ZeroBytes}) {
  boxtest::Tree tree;
  CMP4XMLAtom box(&tree.context);
  // All zeros means that no identifier was given; the document then carries a generated umidRef.
  const uint8_t zero[32] = {};
  NrtMeta::Init(box, umid ? umid : zero);
  box.State().creationTime = kClock;
  // EXPECT and not ASSERT, which can only be used in a function returning void.
  EXPECT_EQ(NrtMeta::Build(box, sources), mp4box::kOk);
  // Flag and count go into the state before the change table is appended, as its closing timecode
  // reflects them: 300 drop-frame frames end at frame 299, "69090000".
  box.State().dropFrame = dropFrame;
  box.State().frameCount = frames;
  NrtMeta::AppendDuration(box, frames);
  NrtMeta::AppendVideoFormat(box, video);
  NrtMeta::AppendLtcChangeTable(box, video);
  NrtMeta::AppendAudioFormat(box, 2);
  int32_t status = 0;
  const std::vector<uint8_t> bytes = boxtest::Serialize(box, &status);
  EXPECT_EQ(status, mp4box::kOk);
  const std::string text = box.Text();
  // The first 12 bytes are size, type, and version with flags. The rest must equal the text
  // exactly, so no zero byte follows it here.
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.end()), text);
  return text;
}

TEST(NrtMetaDocument, HdExampleIsWrittenByteForByte) {
  // The expected text holds the offset +00:00, so the result must not depend on the zone of the
  // machine.
  ScopedTimeZone utc("UTC");
  // In the expected table, 4 is added to the tens of the frames as the drop-frame flag: frame 0
  // becomes "40000000", and frame 299, which is 00:00:09;29, becomes "69090000".
  const std::string text = Document(Video1080(29970, 1), 300, true);
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<NonRealTimeMeta xmlns=\"urn:schemas-professionalDisc:nonRealTimeMeta:ver.1.20\""
      " xmlns:lib=\"urn:schemas-professionalDisc:lib:ver.1.20\""
      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" lastUpdate=\"2023-11-14T22:13:20+00:00\">\r\n"
      "\t<TargetMaterial umidRef=\"060A2B340101010501010D431300000001000000010000000100000001000000\"/>\r\n"
      "\t<Duration value=\"300\"/>\r\n"
      "\t<LtcChangeTable tcFps=\"30\" halfStep=\"false\">\r\n"
      "\t\t<LtcChange frameCount=\"0\" value=\"40000000\" status=\"increment\"/>\r\n"
      "\t\t<LtcChange frameCount=\"299\" value=\"69090000\" status=\"end\"/>\r\n"
      "\t</LtcChangeTable>\r\n"
      "\t<CreationDate value=\"2023-11-14T22:13:20+00:00\"/>\r\n"
      "\t<VideoFormat>\r\n"
      "\t\t<VideoRecPort port=\"OTHERS\"/>\r\n"
      "\t\t<VideoFrame videoCodec=\"MPEG2HD35_1920_1080_MP@HL\" formatFps=\"59.94i\"/>\r\n"
      "\t\t<VideoLayout pixel=\"1920\" numOfVerticalLine=\"1080\" aspectRatio=\"16:9\"/>\r\n"
      "\t</VideoFormat>\r\n"
      "\t<AudioFormat numOfChannel=\"2\">\r\n"
      "\t\t<AudioRecPort port=\"OTHERS\" audioCodec=\"LPCM16\" trackDst=\"CH1\"/>\r\n"
      "\t\t<AudioRecPort port=\"OTHERS\" audioCodec=\"LPCM16\" trackDst=\"CH2\"/>\r\n"
      "\t</AudioFormat>\r\n"
      "\t<RecordingMode type=\"normal\" cacheRec=\"false\"/>\r\n"
      "</NonRealTimeMeta>\r\n";
  EXPECT_EQ(text, expected);
  EXPECT_TRUE(xmltest::ValidatesAgainstNrtSchema(text));
}

TEST(NrtMetaDocument, VideoCodecAndFormatRateTables) {
  // At 1280x720 the level changes the name only at the lower bit rate. The 1440 and 1920 rows pass
  // bit rate 0, so their names rest on size, level and profile.
  const struct {
    uint32_t width, height, level, bitRate, profile;
    const char* codec;
  } codecs[] = {
      {1280, 720, 4, 35000000, 2, "MPEG2HD35_1280_720_MP@HL"},
      {1280, 720, 3, 35000000, 2, "MPEG2HD35_1280_720_MP@HL"},
      {1280, 720, 4, 18300000, 2, "MPEG2HD18.3CBR_1280_720_MP@HL"},
      {1280, 720, 3, 18300000, 2, "MPEG2HD18.3CBR_1280_720_MP@H-14"},
      {1440, 1080, 4, 0, 2, "MPEG2HD35_1440_1080_MP@HL"},
      {1440, 1080, 3, 0, 2, "MPEG2HD25CBR_1440_1080_MP@H-14"},
      {1440, 1080, 5, 0, 2, "UNSUPPORTED_FORMAT"},
      {1920, 1080, 4, 0, 2, "MPEG2HD35_1920_1080_MP@HL"},
      {1920, 1080, 4, 0, 1, "UNSUPPORTED_FORMAT"},
      {720, 576, 4, 0, 2, "UNSUPPORTED_FORMAT"},
  };
  for (const auto& c : codecs) {
    NrtVideoParams v = Video1080(25000, 0);
    v.width = c.width;
    v.height = c.height;
    v.level = c.level;
    v.bitRate = c.bitRate;
    v.profile = c.profile;
    const std::string text = Document(v, 10, false);
    // The closing quote is part of the search, so a name that merely begins the same does not
    // match.
    EXPECT_NE(text.find(std::string("videoCodec=\"") + c.codec + "\""), std::string::npos) << c.codec;
    EXPECT_TRUE(xmltest::ValidatesAgainstNrtSchema(text));
  }
  // A nonzero structure turns 25000 and 29970 into field rates, "50i" and "59.94i", but leaves
  // 23976 and 50000 progressive. Rates outside the table, such as 24000, give an empty attribute
  // and are not rounded to a neighbour.
  const struct {
    uint32_t rate, structure;
    const char* fps;
  } rates[] = {{23976, 0, "23.98p"}, {23976, 1, "23.98p"}, {25000, 0, "25p"},     {25000, 1, "50i"},
               {29970, 0, "29.97p"}, {29970, 3, "59.94i"}, {50000, 1, "50p"},     {59940, 0, "59.94p"},
               {24000, 0, ""},       {0, 0, ""}};
  for (const auto& r : rates) {
    const std::string text = Document(Video1080(r.rate, r.structure), 10, false);
    EXPECT_NE(text.find(std::string("formatFps=\"") + r.fps + "\""), std::string::npos) << r.rate;
  }
}

// Timecodes of frame numbers under the rate and drop-frame flag of the video.
std::string Timecode(uint32_t rate, bool dropFrame, uint32_t frame) {
  boxtest::Tree tree;
  CMP4XMLAtom box(&tree.context);
  box.State().dropFrame = dropFrame;
  // One frame makes the table non-empty; the frame asked for may lie far beyond it.
  box.State().frameCount = 1;
  // TimecodeValue receives only the state, so this call has to come first: it is the one that is
  // handed the rate.
  NrtMeta::AppendLtcChangeTable(box, Video1080(rate, 0));
  return NrtMeta::TimecodeValue(box.State(), frame);
}

TEST(NrtMetaTimecode, ValuesByRateAndDropFrame) {
  // Drop-frame counting skips two numbers each minute except every tenth. Frame 1800 is thus
  // 00:01:00;02, and ten minutes take 18000 - 9 * 2 = 17982 frames. At 50000 and 59940 two frames
  // share one number and the odd one carries a flag of 8: frame 101 is 101 / 2 = 50, two seconds
  // at 25, with the flag on the hours tens.
  const struct {
    uint32_t rate;
    bool dropFrame;
    uint32_t frame;
    const char* value;  // frames, seconds, minutes, hours (tens, units), flags added
  } cases[] = {
      {29970, true, 299, "69090000"},    // 00:00:09;29
      {29970, true, 1800, "42000100"},   // 00:01:00;02
      {29970, true, 17982, "40001000"},  // 00:10:00;00
      {29970, true, 17981, "69590900"},  // 00:09:59;29
      {59940, true, 598, "69090000"},    // even: frame 299 of the half rate
      {59940, true, 599, "69890000"},    // odd: flag on the seconds tens
      {50000, false, 100, "00020000"},   // 00:00:02:00 at 25 per second
      {50000, false, 101, "00020080"},   // odd: flag on the hours tens
      {50000, false, 98, "24010000"},    // frames 0 to 24 only
      {25000, false, 24, "24000000"},
      {25000, false, 25, "00010000"},
      {25000, false, 90000, "00000001"},  // one hour
      {25000, true, 25, "00010000"},      // no drop-frame counting at 25
      {23976, true, 24, "00010000"},
      {0, false, 30, "00010000"},         // unknown rate counts at 30
      {0, true, 31, "01010000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Timecode(c.rate, c.dropFrame, c.frame), c.value) << c.rate << " " << c.frame;
  }
}

TEST(NrtMetaTimecode, HalfStepFollowsTheRate) {
  // Rates above 30 are counted at half speed with halfStep true; an unknown rate such as 12345
  // falls back to 30 without it.
  const struct {
    uint32_t rate;
    const char* table;
  } cases[] = {{50000, "tcFps=\"25\" halfStep=\"true\""}, {59940, "tcFps=\"30\" halfStep=\"true\""},
               {25000, "tcFps=\"25\" halfStep=\"false\""}, {23976, "tcFps=\"24\" halfStep=\"false\""},
               {12345, "tcFps=\"30\" halfStep=\"false\""}};
  for (const auto& c : cases) {
    EXPECT_NE(Document(Video1080(c.rate, 0), 10, false).find(c.table), std::string::npos) << c.rate;
  }
}

TEST(NrtMetaDocument, NoVideoFrameGivesAnEmptyTable) {
  const std::string text = Document(Video1080(25000, 0), 0, false);
  EXPECT_NE(text.find("<Duration value=\"0\"/>"), std::string::npos);
  // With no frames there is no last index to write, as 0 - 1 would wrap. A single "end" entry at 0
  // replaces the usual pair.
  EXPECT_NE(text.find("<LtcChange frameCount=\"0\" value=\"00000000\" status=\"end\"/>"), std::string::npos);
  EXPECT_TRUE(xmltest::ValidatesAgainstNrtSchema(text));
}

TEST(NrtMetaDocument, GivenUmidIsKeptAndAMissingOneIsGeneratedFreshly) {
  uint8_t given[32];
  for (int i = 0; i < 32; ++i) given[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_NE(Document(Video1080(25000, 0), 1, false, given).find("umidRef=\"A0A1A2A3"), std::string::npos);

  // The clock stays fixed, so a difference between the two documents can only come from the random
  // bytes.
  const NrtMetaSources system = {FixedNow, mp4box::SystemNrtMetaSources().randomBytes};
  const std::string first = Document(Video1080(25000, 0), 1, false, nullptr, system);
  const std::string second = Document(Video1080(25000, 0), 1, false, nullptr, system);
  const size_t at = first.find("umidRef=\"");
  ASSERT_NE(at, std::string::npos);
  // The offset 9 skips umidRef=" and the 32 digits are the first 16 bytes, which stay constant in
  // generated identifiers.
  EXPECT_EQ(first.substr(at + 9, 32), "060A2B340101010501010D4313000000");
  // 74 characters span the whole attribute: 9 for the name and opening quote, 64 hex digits and
  // the closing quote.
  EXPECT_NE(first.substr(at, 74), second.substr(at, 74));
}

TEST(NrtMetaDocument, TimesCarryTheLocalOffset) {
  {
    // Nine hours ahead moves the date to the next day. The braces end this zone before the next
    // one is set.
    ScopedTimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(NrtMeta::LocalTimeText(kClock), "2023-11-15T07:13:20+09:00");
  }
  {
    ScopedTimeZone newYork("America/New_York");
    EXPECT_EQ(NrtMeta::LocalTimeText(kClock), "2023-11-14T17:13:20-05:00");
  }
}

}  // namespace
