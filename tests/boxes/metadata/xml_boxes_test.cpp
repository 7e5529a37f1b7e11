/*
 * Tests the plain XML box as bytes, as text and as a parsed document. ParseText fills both text
 * and document, editors change the document alone, and UpdateText carries the change back to the
 * text; a failure in either call must leave the earlier text in place. The last tests parse
 * documents that name outside files or nest entities, using marker files written to a directory of
 * their own.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "boxes/box_test_support.h"
#include "boxes/metadata/plain_xml_atom.h"
#include "boxes/metadata/xml_document.h"
#include "support/alloc_fail.h"
#include "boxes/metadata/xml_test_support.h"

namespace {

using mp4box::CMP4PlainXMLAtom;
using xmltest::Bytes;
using xmltest::XPathText;

// A well-formed document of exactly `length` bytes.
std::string DocumentOfLength(size_t length) {
  const std::string head = "<r>", tail = "</r>";
  // The tags take 7 bytes, so length must be at least 7; a smaller value would wrap around in the
  // subtraction.
  return head + std::string(length - head.size() - tail.size(), 'x') + tail;
}

TEST(PlainXmlBox, WritesTheTextAndOneZeroByte) {
  boxtest::Tree tree;
  CMP4PlainXMLAtom box(&tree.context);
  const std::string text = DocumentOfLength(1000);
  ASSERT_EQ(box.ParseText(Bytes(text), text.size()), mp4box::kOk);
  int32_t status = 0;
  const std::vector<uint8_t> bytes = boxtest::Serialize(box, &status);
  ASSERT_EQ(status, mp4box::kOk);
  // 12 header bytes, 1000 of text and one zero byte, which is 0x3F5 in the size field checked
  // next.
  ASSERT_EQ(bytes.size(), 1013u);
  EXPECT_EQ(boxtest::Hex(bytes, 0, 12), "000003F5786D6C2000000000");
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.end() - 1), text);
  EXPECT_EQ(bytes.back(), 0);
}

TEST(PlainXmlBox, ReadTextEndsAtTheFirstZeroByte) {
  boxtest::Tree tree;
  // The size of 20 covers the three bytes after the zero byte as well.
  const std::vector<uint8_t> bytes = {0, 0, 0, 20, 'x', 'm', 'l', ' ', 0, 0, 0, 0,
                                      '<', 'a', '/', '>', 0, 'z', 'z', 'z'};
  mp4box::CMP4BaseStream stream;
  ASSERT_EQ(stream.AttachMemory(bytes.data(), bytes.size()), mp4box::kOk);
  mp4box::CMP4BaseAtom header(&tree.context, 0);
  ASSERT_EQ(header.Read(stream), mp4box::kOk);
  CMP4PlainXMLAtom box(&tree.context);
  // The header is read by a plain atom first and handed over, so Read continues in the stream
  // behind it.
  box.AdoptHeader(header);
  ASSERT_EQ(box.Read(stream), mp4box::kOk);
  EXPECT_EQ(box.GetText(), "<a/>");
  // Reading stores the text without parsing it, so there is no document yet.
  EXPECT_EQ(box.GetDocument(), nullptr);
  // The bytes after the zero are consumed too, leaving the stream at the end of the box.
  EXPECT_EQ(stream.GetRemaining(), 0u);
}

TEST(PlainXmlBox, RefusedTextLeavesTheBoxAsItWas) {
  boxtest::Tree tree;
  CMP4PlainXMLAtom box(&tree.context);
  const std::string good = "<a>1</a>";
  ASSERT_EQ(box.ParseText(Bytes(good), good.size()), mp4box::kOk);
  // Comparing the pointer later shows that the same document is kept, not an equal one parsed
  // again.
  const xmlDoc* document = box.GetDocument();
  // Well-formed and one byte over the limit, so length is the only ground for refusing it.
  const std::string too_long = DocumentOfLength(mp4box::kMaxXmlTextLength + 1);
  for (const std::string& bad : {std::string("<a><b></a>"), std::string("not xml"), std::string(), too_long}) {
    EXPECT_EQ(box.ParseText(Bytes(bad), bad.size()), mp4box::kNothingToDo);
    EXPECT_EQ(box.GetText(), good);
    EXPECT_EQ(box.GetDocument(), document);
  }
}

TEST(PlainXmlBox, FailedSerialisationKeepsTheText) {
  boxtest::Tree tree;
  CMP4PlainXMLAtom box(&tree.context);
  const std::string text = xmltest::ReadFixture("dece_audio_entry.xml");
  ASSERT_EQ(box.ParseText(Bytes(text), text.size()), mp4box::kOk);
  mp4box::SetDeceMediaProfile(box, mp4box::kDeceProfileSd);
  {
    // Limited to this block, so that the second UpdateText below can allocate again.
    testsupport::ScopedAllocationFailure fail(1);
    EXPECT_EQ(box.UpdateText(), mp4box::kNoMemory);
  }
  EXPECT_EQ(box.GetText(), text);
  // The edit lives in the document and outlasts the failed attempt, so a retry writes it without
  // setting the profile again.
  ASSERT_EQ(box.UpdateText(), mp4box::kOk);
  EXPECT_EQ(XPathText(box.GetText(), "/md:CoreMetadata/md:ContentMetadata/md:DECEMediaProfile"), "SD");
}

TEST(DeceMediaProfile, ProfileCodesGiveTheirNames) {
  const struct {
    uint32_t code;
    const char* name;
  } cases[] = {{mp4box::kDeceProfileHd, "HD"}, {mp4box::kDeceProfileSd, "SD"},
               {mp4box::kDeceProfilePd, "PD"}, {mp4box::FourCC("x999"), "PD"}};
  boxtest::Tree tree;
  for (const auto& c : cases) {
    CMP4PlainXMLAtom box(&tree.context);
    xmltest::LoadFixture(box, "dece_audio_entry.xml");
    mp4box::SetDeceMediaProfile(box, c.code);
    ASSERT_EQ(box.UpdateText(), mp4box::kOk);
    EXPECT_EQ(XPathText(box.GetText(), "/md:CoreMetadata/md:ContentMetadata/md:DECEMediaProfile"), c.name);
  }
}

TEST(DeceMediaProfile, DocumentWithoutContentMetadataIsUnchanged) {
  boxtest::Tree tree;
  CMP4PlainXMLAtom box(&tree.context);
  xmltest::LoadFixture(box, "dece_no_content_metadata.xml");
  ASSERT_EQ(box.UpdateText(), mp4box::kOk);
  const std::string before = box.GetText();
  mp4box::SetDeceMediaProfile(box, mp4box::kDeceProfileHd);
  ASSERT_EQ(box.UpdateText(), mp4box::kOk);
  EXPECT_EQ(box.GetText(), before);
}

// Documents that reach outside their text. Parsing them must not read the referenced file,
// expand entities into a large text, or report to stderr.
class SafeIntake : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = std::string(MP4MUX_BINARY_DIR) + "/xml_safe_intake_" + std::to_string(getpid());
    std::string command = "mkdir -p " + dir_;
    ASSERT_EQ(std::system(command.c_str()), 0);
    secret_ = dir_ + "/secret.txt";
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // document refers to it.
    std::ofstream(secret_) << kMarker;
    std::ofstream(dir_ + "/secret.dtd") << "<!ENTITY leak \"" << kMarker << "\">";
  }
  void TearDown() override {
    std::string command = "rm -rf " + dir_;
    std::system(command.c_str());
  }
  // The text the box holds after parsing and serialising `document`; empty when refused.
  std::string RoundTrip(const std::string& document) {
    boxtest::Tree tree;
    CMP4PlainXMLAtom box(&tree.context);
    // A refused document gives an empty string, which passes the checks below: refusing and
    // leaving references unexpanded are both accepted.
    if (box.ParseText(Bytes(document), document.size()) != mp4box::kOk) return std::string();
    EXPECT_EQ(box.UpdateText(), mp4box::kOk);
    return box.GetText();
  }
  // Occurs only in the files and never in a document's own text, so finding it in the output
  // proves that a file was read.
  static constexpr const char* kMarker = "TOP-SECRET-CONTENT";
  std::string dir_, secret_;
};

TEST_F(SafeIntake, ReferencedContentNeverReachesTheText) {
  // Four routes to a file: an external entity, an external DTD, a parameter entity that loads the
  // DTD, and an XInclude element.
  const std::string documents[] = {
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret_ + "\">]><r>&x;</r>",
      "<!DOCTYPE r SYSTEM \"file://" + dir_ + "/secret.dtd\"><r>&leak;</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + dir_ + "/secret.dtd\"> %p;]><r>&leak;</r>",
      "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"file://" + secret_ +
          "\" parse=\"text\"/></r>",
  };
  // libxml2 reports errors to stderr by default, so the capture has to start before the first
  // parse.
  testing::internal::CaptureStderr();
  for (const std::string& document : documents) {
    const std::string text = RoundTrip(document);
    EXPECT_EQ(text.find(kMarker), std::string::npos) << document;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SafeIntake, NestedEntitiesAreNotExpanded) {
  std::string document = "<!DOCTYPE r [<!ENTITY e0 \"laughs laughs laughs laughs\">";
  // Each level repeats the one below ten times. Expanding e9 in full would give 10^9 copies of the
  // 27 characters in e0, about 27 GB.
  for (int i = 1; i < 10; ++i) {
    document += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) document += "&e" + std::to_string(i - 1) + ";";
    document += "\">";
  }
  document += "]><r>&e9;</r>";
  const auto start = std::chrono::steady_clock::now();
  const std::string text = RoundTrip(document);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The bound is relative to the input, so it holds for an empty result and for one that keeps the
  // declarations, but not for expanded text.
  EXPECT_LT(text.size(), 4 * document.size());
}

}  // namespace
