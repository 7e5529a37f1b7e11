// End to end: fragmented DECE CFF output, clear (presets 0x6300 and 0x6302) and encrypted
// (stream compatibility 9), from a host that hands its required-metadata document before
// the inputs and writes the output itself. The file carries the DECE boxes ('ainf', the
// 'cfmd' 'meta' with the document box and 'iloc', the room the movie box keeps in 'free'),
// the document comes back completed with the tracks and the run length, and the host's
// output stream receives the same text in the record tagged for it.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/dece_document.h"
#include "e2e/engine_box_walk.h"
#include "e2e/oracle.h"
#include "e2e/oracle_cenc.h"
#include "mp4mux.h"
#include "support/memory_bufstream.h"

namespace {

using enginetest::Box;
using enginetest::ReadBe;
using enginetest::WalkBoxes;

constexpr uint32_t kDocumentTag = 0x000F0817;
constexpr char kVideo[] = "h264_bframes.264";  // 320x240: the portable profile
constexpr char kAudio[] = "aac_lc.adts";

// The encrypted runs: every track encrypted under one key.
int32_t TrackKey(void*, const drm_track_info*, drm_key_record** record, drm_host_applier**) {
  drm_key_record& r = **record;
  r.isEncrypted = 1;
  r.ivSize = 16;
  std::memset(r.kid, 0x11, 16);
  std::memset(r.key, 0x22, 16);
  std::memset(r.iv, 0x33, 16);
  return 0;
}

int32_t UnitKey(const drm_track_info*, uint32_t, drm_key_record**) { return 0; }

struct HostRun {
  bool ok = false;
  std::string file;
  std::vector<std::string> tagged;  // the payloads of the records tagged for the document
};

// Muxes the two fixtures into a host output stream that writes at offsets, with the
// document (and before it the metadata item, when given) handed over first; `encrypted`
// selects compatibility 9 with a provider.
HostRun MuxToHost(int32_t preset, bool encrypted, const std::string& document, std::string item = "") {
  drm_system_info system{};
  drm_encryption_config config{};
  config.system_info = &system;
  config.track_key = TrackKey;
  config.unit_key = UnitKey;
  void* provider = encrypted ? drmCreateEncryptionProvider(&config) : nullptr;
  mp4_m_settings settings;
  mp4MuxDefaults(&settings, preset);
  if (encrypted) {
    settings.format_type = 3;
    settings.stream_compatibility = 9;
    settings.fragmented = 1;
    settings.encryption_provider = &provider;
  }
  testsupport::MemoryBufstream output;
  output.set_apply_write_at(true);
  MuxHandle* h = mp4MuxNew(nullptr, &settings);
  // Id 2 answers with the item's ID: 1 for the first.
  bool ok = h && (item.empty() || mp4MuxAuxInfo(h, 0, 2, &item[0], static_cast<uint32_t>(item.size())) == 1) &&
            decetest::SetDocument(h, document) &&
            mp4MuxAddFile(h, nullptr, oracle::FixturePath(kVideo).c_str()) == 0 &&
            mp4MuxAddFile(h, nullptr, oracle::FixturePath(kAudio).c_str()) == 0 &&
            mp4MuxInitFileBS(h, 0, output.stream()) == 0 && mp4Mux(h) == 0;
  ok = h && mp4MuxDone(h, ok ? 0 : 1) == 0 && ok;
  mp4MuxFree(h);
  if (provider) drmFreeEncryptionProvider(provider);
  HostRun run;
  run.ok = ok;
  run.file.assign(output.written().begin(), output.written().end());
  for (const auto& call : output.aux_calls()) {
    if (call.id == kDocumentTag) run.tagged.emplace_back(call.bytes.begin(), call.bytes.end());
  }
  return run;
}

Box Child(const std::string& bytes, const Box& parent, uint64_t skip, const char* type) {
  Box found;
  enginetest::FindBox(bytes, parent.offset + parent.header + skip, parent.offset + parent.size, type, &found);
  return found;
}

std::string Type(const std::string& bytes, uint64_t at) { return bytes.substr(at, 4); }

// Evaluates an XPath over the document, with "md" bound to the DECE namespace; the string
// value of the result.
class Document {
 public:
  explicit Document(const std::string& text)
      : doc_(xmlReadMemory(text.data(), static_cast<int>(text.size()), "noname.xml", nullptr, XML_PARSE_NONET),
             xmlFreeDoc) {}
  bool parsed() const { return doc_ != nullptr; }
  std::string Value(const std::string& path) const {
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context(xmlXPathNewContext(doc_.get()),
                                                                           xmlXPathFreeContext);
    xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar*>("md"),
                       reinterpret_cast<const xmlChar*>("http://www.decellc.org/schema/2010/10/dece"));
    const std::string wrapped = "string(" + path + ")";
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(wrapped.c_str()), context.get()), xmlXPathFreeObject);
    return result && result->stringval ? reinterpret_cast<const char*>(result->stringval) : "<none>";
  }

 private:
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc_;
};

// The largest 'moof' + 'mdat' of each track, by the track ID of the fragment's 'tfhd'.
std::map<uint32_t, uint64_t> LargestFragments(const std::string& bytes) {
  std::map<uint32_t, uint64_t> largest;
  const std::vector<Box> top = WalkBoxes(bytes, 0, bytes.size());
  for (size_t i = 0; i + 1 < top.size(); ++i) {
    if (top[i].type != "moof" || top[i + 1].type != "mdat") continue;
    const Box tfhd = Child(bytes, Child(bytes, top[i], 0, "traf"), 0, "tfhd");
    if (tfhd.size < 16) continue;
    const auto track = static_cast<uint32_t>(ReadBe(bytes, tfhd.offset + 12, 4));
    largest[track] = std::max(largest[track], top[i].size + top[i + 1].size);
  }
  return largest;
}

// The DECE layout of the file and its completed document; returns the document text.
std::string ExpectDeceFile(const HostRun& run) {
  const std::string& bytes = run.file;
  const std::vector<Box> top = WalkBoxes(bytes, 0, bytes.size());
  EXPECT_GE(top.size(), 6u);
  if (top.size() < 6) return "";
  EXPECT_EQ(top[0].type, "ftyp");
  EXPECT_EQ(Type(bytes, top[0].offset + 8), "ccff");
  EXPECT_EQ(Type(bytes, top[0].offset + 16), "iso6");
  EXPECT_EQ(top[1].type, "pdin");
  EXPECT_EQ(top[2].type, "bloc");
  const Box& moov = top[3];
  EXPECT_EQ(moov.type, "moov");
  EXPECT_EQ(top.back().type, "mfra");

  const std::vector<Box> children = WalkBoxes(bytes, moov.offset + moov.header, moov.offset + moov.size);
  EXPECT_GE(children.size(), 3u);
  if (children.size() < 3) return "";
  EXPECT_EQ(children[0].type, "mvhd");
  EXPECT_EQ(children[1].type, "ainf");
  EXPECT_EQ(Type(bytes, children[1].offset + 12), "p007");
  const Box& meta = children[2];
  EXPECT_EQ(meta.type, "meta");
  const std::vector<Box> items = WalkBoxes(bytes, meta.offset + 12, meta.offset + meta.size);
  EXPECT_GE(items.size(), 3u);
  if (items.size() < 3) return "";
  EXPECT_EQ(items[0].type, "hdlr");
  EXPECT_EQ(Type(bytes, items[0].offset + 16), "cfmd");
  EXPECT_EQ(items[1].type, "xml ");
  EXPECT_EQ(items[2].type, "iloc");
  // The movie box keeps the room it was first written with: the rest of 'free' is left.
  const Box free_box = Child(bytes, moov, 0, "free");
  EXPECT_GT(free_box.size, 300000u);
  EXPECT_LT(free_box.size, 339968u + 8);

  const Box& xml = items[1];
  const std::string payload = bytes.substr(xml.offset + 12, xml.size - 12);
  EXPECT_EQ(payload.back(), '\0');
  const std::string text = payload.substr(0, payload.find('\0'));
  EXPECT_EQ(run.tagged, std::vector<std::string>{text + std::string(1, '\0')});

  const Document document(text);
  EXPECT_TRUE(document.parsed()) << text;
  if (!document.parsed()) return text;
  const std::string content = "/md:CoreMetadata/md:ContentMetadata/";
  EXPECT_EQ(document.Value(content + "md:DECEMediaProfile"), "PD");
  EXPECT_EQ(document.Value(content + "md:RunLength"), "PT0H0M3S");
  const std::map<uint32_t, uint64_t> largest = LargestFragments(bytes);
  const std::string video = "/md:CoreMetadata/md:TrackMetadata/md:Track[md:Video/md:TrackReference='1']";
  const std::string audio = "/md:CoreMetadata/md:TrackMetadata/md:Track[md:Audio/md:TrackReference='2']";
  EXPECT_EQ(document.Value("count(//md:Track)"), "2");
  EXPECT_EQ(document.Value(video + "/md:SegmentSize"), std::to_string(largest.at(1)));
  EXPECT_EQ(document.Value(audio + "/md:SegmentSize"), std::to_string(largest.at(2)));
  EXPECT_EQ(document.Value(video + "/md:Video/md:Encoding/md:Codec"), "H.264, MPEG-4 Part 10");
  EXPECT_EQ(document.Value(video + "/md:Video/md:Picture/md:AspectRatio"), "4:3");
  EXPECT_EQ(document.Value(audio + "/md:Audio/md:Encoding/md:Codec"), "AAC");
  EXPECT_EQ(document.Value(audio + "/md:Audio/md:Channels"), "2");
  return text;
}

TEST(DeceMux, ClearPresetsCompleteTheHostDocument) {
  REQUIRE_ORACLE();
  const std::string document = oracle::ReadFile(decetest::DocumentPath());
  for (const int32_t preset : {0x6300, 0x6302}) {
    SCOPED_TRACE(preset);
    const HostRun run = MuxToHost(preset, false, document);
    ASSERT_TRUE(run.ok);
    oracle::TempDir dir;
    const std::string out = dir.File("dece.mp4");
    ASSERT_TRUE(oracle::WriteFile(out, run.file));
    const oracle::ProbeResult probe = oracle::ProbeClean(out);
    EXPECT_TRUE(probe.clean) << probe.diagnostics;
    EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(oracle::FixturePath(kVideo), true));
    EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(oracle::FixturePath(kAudio)));
    ExpectDeceFile(run);
  }
}

// The encrypted file carries the same boxes and document, and its samples decrypt to those
// of the clear run.
TEST(DeceMux, EncryptedOutputCompletesTheHostDocument) {
  REQUIRE_ORACLE();
  const std::string document = oracle::ReadFile(decetest::DocumentPath());
  const HostRun encrypted = MuxToHost(0, true, document);
  const HostRun clear = MuxToHost(0x6300, false, document);
  ASSERT_TRUE(encrypted.ok);
  ASSERT_TRUE(clear.ok);
  oracle::TempDir dir;
  ASSERT_TRUE(oracle::WriteFile(dir.File("e.mp4"), encrypted.file));
  ASSERT_TRUE(oracle::WriteFile(dir.File("c.mp4"), clear.file));
  // The demuxer takes the file as it stands (the decoders, given ciphertext, do not).
  std::string warnings;
  oracle::RunCommand("ffprobe -v warning " + oracle::ShellQuote(dir.File("e.mp4")), nullptr, &warnings);
  for (const std::string& line : oracle::Lines(warnings)) EXPECT_NE(line.rfind("[mov,", 0), 0u) << line;
  const oracle::CencFile e = oracle::ReadCencFile(dir.File("e.mp4"), std::string(16, '\x22'));
  const oracle::CencFile c = oracle::ReadCencFile(dir.File("c.mp4"), "");
  ASSERT_EQ(e.error, "");
  ASSERT_EQ(c.error, "");
  ASSERT_EQ(e.tracks.size(), 2u);
  ASSERT_EQ(c.tracks.size(), 2u);
  for (size_t t = 0; t < e.tracks.size(); ++t) EXPECT_EQ(e.tracks[t].samples, c.tracks[t].samples);
  ExpectDeceFile(encrypted);
}

// An item stored ahead of the document goes into the 'meta' item data, located by 'iloc'.
TEST(DeceMux, ItemBeforeTheDocument) {
  const std::string item = "poster bytes of the asset";
  const HostRun run = MuxToHost(0x6300, false, oracle::ReadFile(decetest::DocumentPath()), item);
  ASSERT_TRUE(run.ok);
  ExpectDeceFile(run);
  Box moov;
  ASSERT_TRUE(enginetest::FindBox(run.file, 0, run.file.size(), "moov", &moov));
  const Box meta = Child(run.file, moov, 0, "meta");
  const Box iloc = Child(run.file, meta, 4, "iloc");
  const Box idat = Child(run.file, meta, 4, "idat");
  ASSERT_EQ(idat.size, 8 + item.size());
  EXPECT_EQ(run.file.substr(idat.offset + 8, item.size()), item);
  ASSERT_EQ(iloc.size, 16u + 20);  // version 1: one item of one extent, 4-byte fields
  EXPECT_EQ(ReadBe(run.file, iloc.offset + 8, 1), 1u);                           // version
  EXPECT_EQ(ReadBe(run.file, iloc.offset + 14, 2), 1u);                          // item count
  EXPECT_EQ(ReadBe(run.file, iloc.offset + 18, 2), 1u);                          // in the 'idat'
  EXPECT_EQ(ReadBe(run.file, iloc.offset + iloc.size - 8, 4), 0u);           // from its first byte
  EXPECT_EQ(ReadBe(run.file, iloc.offset + iloc.size - 4, 4), item.size());  // extent length
}

// The sample host with the document option: the media profile follows the picture size, and
// a size no profile lists fails the run before a file is left.
TEST(DeceMux, MediaProfileByPictureSize) {
  const struct {
    const char* video;
    const char* profile;  // 'ainf'; null: refused
    const char* text;     // the document's
  } cases[] = {
      {"h264_nobframes.264", "p007", "PD"},
      {"entries_1080_420p10.264", "h007", "HD"},
      {"h264_444_sar.264", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    oracle::TempDir dir;
    const std::string out = dir.File("p.mp4");
    std::string err;
    const int status = oracle::RunCommand(oracle::ShellQuote(std::string(MP4MUX_BINARY_DIR) + "/mp4mux") +
                                              " -q -p 0x6302" + decetest::HostOption() + "-o " +
                                              oracle::ShellQuote(out) + " " +
                                              oracle::ShellQuote(oracle::FixturePath(c.video)),
                                          nullptr, &err);
    const std::string bytes = oracle::ReadFile(out);
    if (!c.profile) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(err, "No DECE media profile for a picture of 176x144\nM418:add_sample failed, code -25\n");
      EXPECT_EQ(bytes, "");
      continue;
    }
    ASSERT_EQ(status, 0) << err;
    Box moov;
    ASSERT_TRUE(enginetest::FindBox(bytes, 0, bytes.size(), "moov", &moov));
    const Box info = Child(bytes, moov, 0, "ainf");
    ASSERT_GT(info.size, 16u);
    EXPECT_EQ(Type(bytes, info.offset + 12), c.profile);
    EXPECT_NE(bytes.find(std::string("<md:DECEMediaProfile>") + c.text + "<"), std::string::npos);
  }
}

// Without a document the inputs of DECE output are refused; a text that does not parse is
// refused when it is handed over.
TEST(DeceMux, InputsNeedTheDocument) {
  for (const char* text : {"", "<md:CoreMetadata"}) {
    mp4_m_settings settings;
    mp4MuxDefaults(&settings, 0x6300);
    MuxHandle* h = mp4MuxNew(nullptr, &settings);
    ASSERT_NE(h, nullptr);
    if (*text) {
      EXPECT_FALSE(decetest::SetDocument(h, text));
    }
    EXPECT_NE(mp4MuxAddFile(h, nullptr, oracle::FixturePath(kVideo).c_str()), 0) << text;
    mp4MuxDone(h, 1);
    mp4MuxFree(h);
  }
}

// Two muxers with their documents on two threads write what each writes alone.
TEST(DeceMux, ConcurrentRunsWriteWhatEachWritesAlone) {
  const std::string document = oracle::ReadFile(decetest::DocumentPath());
  // A document that already holds the audio entry.
  const std::string other = oracle::ReadFile(oracle::FixturePath("xml/dece_audio_entry.xml"));
  const HostRun alone_a = MuxToHost(0x6300, false, document);
  const HostRun alone_b = MuxToHost(0x6302, false, other);
  HostRun a, b;
  std::thread first([&] { a = MuxToHost(0x6300, false, document); });
  std::thread second([&] { b = MuxToHost(0x6302, false, other); });
  first.join();
  second.join();
  ASSERT_TRUE(a.ok && b.ok && alone_a.ok && alone_b.ok);
  EXPECT_NE(a.file.find("<md:Channels>"), std::string::npos);
  EXPECT_NE(b.file.find("<md:Language>de</md:Language>"), std::string::npos);
  EXPECT_TRUE(enginetest::WithoutTimes(a.file) == enginetest::WithoutTimes(alone_a.file));
  EXPECT_TRUE(enginetest::WithoutTimes(b.file) == enginetest::WithoutTimes(alone_b.file));
  EXPECT_EQ(a.tagged, alone_a.tagged);
  EXPECT_EQ(b.tagged, alone_b.tagged);
}

}  // namespace
