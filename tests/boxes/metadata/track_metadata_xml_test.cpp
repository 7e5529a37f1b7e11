/*
 * Loads a small XML document into a plain XML box, runs BuildTrackMetadataXml or SetRunLength on
 * it, and reads the result back with XPath. The editors change the parsed document, so UpdateText
 * has to run before GetText shows their work. The tests cover an entry that is completed, entries
 * that are added behind it, and documents that must stay unchanged.
 */
#include "boxes/metadata/track_metadata_xml.h"

#include <gtest/gtest.h>

#include "boxes/box_test_support.h"
#include "boxes/metadata/xml_test_support.h"

namespace {

using mp4box::CMP4PlainXMLAtom;
using mp4box::FourCC;
using mp4box::TrackMetadataDescription;
using xmltest::XPathText;

// Tests append [2] to reach an entry added after the one in the fixture.
constexpr const char* kTracks = "/md:CoreMetadata/md:TrackMetadata/md:Track";

uint16_t PackLanguage(const char* code) {
  // Three lowercase letters become 1 to 26 in five bits each. For "fre" that is 6, 18 and 5,
  // giving 6144 + 576 + 5 = 6725.
  return static_cast<uint16_t>(((code[0] - 0x60) << 10) | ((code[1] - 0x60) << 5) | (code[2] - 0x60));
}

// The box's text after the editor ran for `track`.
std::string Edited(const char* fixture, const TrackMetadataDescription& track, uint64_t segment = 4096) {
  boxtest::Tree tree;
  CMP4PlainXMLAtom box(&tree.context);
  xmltest::LoadFixture(box, fixture);
  mp4box::BuildTrackMetadataXml(box, &track, segment);
  // Serialises the edited document; without it GetText would still return the text from before the
  // edit.
  EXPECT_EQ(box.UpdateText(), mp4box::kOk);
  EXPECT_TRUE(xmltest::WellFormed(box.GetText()));
  return box.GetText();
}


// Names of the element children of the node at `path`, in order (XPath 1.0 has no join).
std::string Children(const std::string& text, const std::string& path) {
  std::string names;
  for (int i = 1;; ++i) {
    // XPath gives an empty local-name for a position past the last child, which is what ends this
    // otherwise unbounded loop.
    const std::string name = XPathText(text, ("local-name(" + path + "/*[" + std::to_string(i) + "])").c_str());
    if (name.empty()) return names;
    names += (names.empty() ? "" : ",") + name;
  }
}

TEST(TrackMetadataXml, ExistingAudioEntryIsCompletedInPlace) {
  TrackMetadataDescription audio;
  audio.trackID = 2;
  audio.handler = FourCC("soun");
  audio.codec = FourCC("aac ");
  audio.sampleRate = 48000.0;
  audio.maxBitrate = 128000;
  audio.channels = 2;
  const std::string text = Edited("dece_audio_entry.xml", audio, 5000);
  // Still one Track: the entry for this track was found and reused, not joined by a second one.
  EXPECT_EQ(XPathText(text, "count(/md:CoreMetadata/md:TrackMetadata/md:Track)"), "1");
  const std::string media = std::string(kTracks) + "/md:Audio";
  // Checks the order of the elements as well as their presence, so a missing element has to be
  // inserted in its place and not at the end.
  EXPECT_EQ(Children(text, media), "Encoding,Channels,Language,TrackReference");
  EXPECT_EQ(Children(text, media + "/md:Encoding"), "Codec,BitrateMax,SampleRate");
  EXPECT_EQ(XPathText(text, (media + "/md:Encoding/md:Codec").c_str()), "AAC");
  EXPECT_EQ(XPathText(text, (media + "/md:Encoding/md:SampleRate").c_str()), "48000");
  // The description sets no language, so the one in the entry has to survive the edit.
  EXPECT_EQ(XPathText(text, (media + "/md:Language").c_str()), "de");
  EXPECT_EQ(XPathText(text, (media + "/md:TrackReference").c_str()), "2");
  // The segment size belongs to the Track element itself, beside Audio and not inside it.
  EXPECT_EQ(XPathText(text, (std::string(kTracks) + "/md:SegmentSize").c_str()), "5000");
}

TEST(TrackMetadataXml, NewVideoEntryGetsItsAspectRatio) {
  // The ratio is reduced by the common divisor: 1920 and 1080 share 120, giving 16:9, and 1440 and
  // 1080 share 360, giving 4:3. A zero width is written unreduced as "0:1080".
  const struct {
    uint32_t width, height;
    const char* aspect;
  } cases[] = {{1920, 1080, "16:9"}, {1440, 1080, "4:3"}, {0, 1080, "0:1080"}};
  for (const auto& c : cases) {
    TrackMetadataDescription video;
    video.trackID = 1;
    video.handler = FourCC("vide");
    video.codec = FourCC("avc ");
    video.profile = 100;
    video.level = 40;
    video.width = c.width;
    video.height = c.height;
    const std::string text = Edited("dece_audio_entry.xml", video);
    // The audio entry of the fixture stays first, so the new one is second.
    const std::string media = std::string(kTracks) + "[2]/md:Video";
    EXPECT_EQ(Children(text, media), "Encoding,Picture,ColorType,TrackReference");
    EXPECT_EQ(XPathText(text, (media + "/md:Picture/md:AspectRatio").c_str()), c.aspect);
    EXPECT_EQ(XPathText(text, (media + "/md:Encoding/md:MPEGProfile").c_str()), "100");
    EXPECT_EQ(XPathText(text, (media + "/md:TrackReference").c_str()), "1");
  }
}

TEST(TrackMetadataXml, SubtitleLanguageIsTheTwoLetterCodeWhenThereIsOne) {
  const struct {
    const char* code;
    const char* written;
  } cases[] = {{"fre", "fr"}, {"und", "und"}};
  for (const auto& c : cases) {
    TrackMetadataDescription subtitle;
    subtitle.trackID = 3;
    subtitle.handler = FourCC("subt");
    subtitle.language = PackLanguage(c.code);
    const std::string text = Edited("dece_audio_entry.xml", subtitle);
    const std::string media = std::string(kTracks) + "[2]/md:Subtitle";
    EXPECT_EQ(Children(text, media), "Format,Type,FormatType,Language,TrackReference");
    EXPECT_EQ(XPathText(text, (media + "/md:Language").c_str()), c.written);
    EXPECT_EQ(XPathText(text, (media + "/md:FormatType").c_str()), "SMPTE 2052-1 Timed Text");
  }
}

TEST(TrackMetadataXml, DocumentsItCannotCompleteAreLeftAsTheyAre) {
  boxtest::Tree tree;
  TrackMetadataDescription audio;
  audio.trackID = 1;
  audio.handler = FourCC("soun");
  for (const char* fixture : {"dece_no_track_metadata.xml", "dece_no_md_prefix.xml"}) {
    CMP4PlainXMLAtom box(&tree.context);
    xmltest::LoadFixture(box, fixture);
    // Serialising may by itself change the layout of the text, so the reference is taken after one
    // UpdateText and not from the fixture.
    ASSERT_EQ(box.UpdateText(), mp4box::kOk);
    const std::string before = box.GetText();
    // A null description must do nothing, and so must a handler such as "tmcd" that is not video,
    // audio or subtitle.
    mp4box::BuildTrackMetadataXml(box, nullptr, 1);
    TrackMetadataDescription other = audio;
    other.handler = FourCC("tmcd");
    mp4box::BuildTrackMetadataXml(box, &other, 1);
    // Only the document without TrackMetadata must resist a valid audio track; the one without the
    // prefix does accept it, as checked below.
    if (std::string(fixture) == "dece_no_track_metadata.xml") mp4box::BuildTrackMetadataXml(box, &audio, 1);
    ASSERT_EQ(box.UpdateText(), mp4box::kOk);
    EXPECT_EQ(box.GetText(), before) << fixture;
  }
  // Without the "md" prefix the elements land in the parent's namespace, and nothing breaks.
  CMP4PlainXMLAtom box(&tree.context);
  xmltest::LoadFixture(box, "dece_no_md_prefix.xml");
  mp4box::BuildTrackMetadataXml(box, &audio, 1);
  ASSERT_EQ(box.UpdateText(), mp4box::kOk);
  EXPECT_NE(box.GetText().find("<TrackReference>1</TrackReference>"), std::string::npos);
}

TEST(TrackMetadataXml, RunLengthIsWrittenInHoursMinutesAndSeconds) {
  // 3725 is 3600 + 2 * 60 + 5. Zero parts are written out and not dropped, so 0 gives "PT0H0M0S".
  const struct {
    uint64_t seconds;
    const char* text;
  } cases[] = {{3725, "PT1H2M5S"}, {59, "PT0H0M59S"}, {0, "PT0H0M0S"}};
  boxtest::Tree tree;
  for (const auto& c : cases) {
    CMP4PlainXMLAtom box(&tree.context);
    xmltest::LoadFixture(box, "dece_audio_entry.xml");
    mp4box::SetRunLength(box, c.seconds);
    ASSERT_EQ(box.UpdateText(), mp4box::kOk);
    EXPECT_EQ(XPathText(box.GetText(), "/md:CoreMetadata/md:ContentMetadata/md:RunLength"), c.text);
  }
}

}  // namespace
