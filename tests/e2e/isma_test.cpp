// ISMA output through the sample host: the media tracks play as their sources, and the scene
// description and object descriptor tracks, their commands and the 'iods' are the ones the
// mode prescribes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "boxes/descriptors/od_commands.h"
#include "e2e/aac_e2e_support.h"
#include "e2e/engine_box_walk.h"
#include "e2e/engine_test_host.h"
#include "e2e/oracle.h"

namespace {

using enginetest::Box;
using enginetest::FindBox;
using enginetest::ReadBe;
using enginetest::WalkBoxes;
using oracle::ShellQuote;

constexpr char kVideo[] = "h264_nobframes.264";
constexpr char kAudio[] = "aac_lc.adts";

// Writes two uppercase digits per byte with no separators, so byte 0x4F becomes "4F" and the
// expected strings below carry no spaces. Iterating as unsigned char keeps bytes from 0x80 up from
// becoming negative indexes.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// What one track of the file holds.
struct Track {
  uint32_t id = 0;
  std::string handler;
  std::string entry;  // sample entry type
  // Track IDs in the order the file stores them; empty for a track without an 'mpod' reference.
  std::vector<uint32_t> mpod;
  // Filled only for tracks whose sample entry is 'mp4s'.
  std::string esds;   // the whole 'esds' box
  // Chunk offsets from 'stco', which equal sample offsets only when each chunk holds one sample.
  std::vector<uint64_t> offsets;
  std::vector<uint32_t> sizes;
};

// Reads big-endian 32-bit words from the range [begin, end); one to three bytes left over at the
// end are ignored.
std::vector<uint32_t> Words(const std::string& bytes, uint64_t begin, uint64_t end) {
  std::vector<uint32_t> words;
  for (uint64_t at = begin; at + 4 <= end; at += 4) words.push_back(static_cast<uint32_t>(ReadBe(bytes, at, 4)));
  return words;
}

// Collects the tracks in file order. A box that is not found leaves its field at the default, so a
// missing box shows up later as a failed expectation.
std::vector<Track> ReadTracks(const std::string& file, const Box& moov) {
  std::vector<Track> tracks;
  for (const Box& trak : WalkBoxes(file, moov.offset + moov.header, moov.offset + moov.size)) {
    if (trak.type != "trak") continue;
    const uint64_t begin = trak.offset + trak.header, end = trak.offset + trak.size;
    Track track;
    Box box;
    // The version byte follows the 8-byte box header. The track ID comes after version, flags and
    // two times: 12 + 2 * 4 = 20 with the 32-bit times of version 0, 12 + 2 * 8 = 28 with the
    // 64-bit times of version 1.
    if (FindBox(file, begin, end, "tkhd", &box)) track.id = static_cast<uint32_t>(ReadBe(file, box.offset + (file[box.offset + 8] == 1 ? 28 : 20), 4));
    // The handler type follows the box header (8), version and flags (4) and a reserved word (4).
    if (FindBox(file, begin, end, "hdlr", &box)) track.handler = file.substr(box.offset + 16, 4);
    if (FindBox(file, begin, end, "stsd", &box)) {
      // The first entry starts at 16, after header, version, flags and entry count; its type
      // follows its own 4-byte size. Later entries are not looked at.
      track.entry = file.substr(box.offset + 20, 4);
      Box esds;
      // An 'mp4s' entry: 8-byte header and 8 bytes of fields before its 'esds'.
      if (track.entry == "mp4s" && !WalkBoxes(file, box.offset + 32, box.offset + box.size).empty()) {
        esds = WalkBoxes(file, box.offset + 32, box.offset + box.size)[0];
        if (esds.type == "esds") track.esds = file.substr(esds.offset, esds.size);
      }
    }
    for (const Box& child : WalkBoxes(file, begin, end)) {
      if (child.type != "tref") continue;
      for (const Box& reference : WalkBoxes(file, child.offset + 8, child.offset + child.size)) {
        if (reference.type == "mpod") track.mpod = Words(file, reference.offset + 8, reference.offset + reference.size);
      }
    }
    if (FindBox(file, begin, end, "stco", &box)) {
      for (uint32_t offset : Words(file, box.offset + 16, box.offset + box.size)) track.offsets.push_back(offset);
    }
    if (FindBox(file, begin, end, "stsz", &box)) {
      // Starts behind version and flags, so word 0 is the common sample size and word 1 the sample
      // count. Words {10, 1} give one size of 10; words {0, 2, 5, 7} mean sizes follow one by one
      // and give {5, 7}.
      const std::vector<uint32_t> words = Words(file, box.offset + 12, box.offset + box.size);
      if (words.size() >= 2 && words[0] != 0) track.sizes.assign(words[1], words[0]);
      if (words.size() >= 2 && words[0] == 0) track.sizes.assign(words.begin() + 2, words.end());
    }
    tracks.push_back(track);
  }
  return tracks;
}

// Returns a pointer into the vector, valid only while the vector lives unchanged, or null when no
// track has the ID.
const Track* FindTrack(const std::vector<Track>& tracks, uint32_t id) {
  for (const Track& track : tracks) {
    if (track.id == id) return &track;
  }
  return nullptr;
}

// The one sample of a command track.
std::string CommandSample(const std::string& file, const Track& track) {
  // With one chunk and one sample, the chunk offset is the sample's offset. Any other count gives
  // an empty string, which then fails the comparison with the expected command.
  if (track.offsets.size() != 1 || track.sizes.size() != 1) return "";
  return file.substr(track.offsets[0], track.sizes[0]);
}

// Tag, size and body offset of the descriptor at `at`, from an independent size walk.
struct Descriptor {
  uint8_t tag = 0;
  // Counts the body only, without the tag and the size field, so body + length is the end of the
  // descriptor.
  uint64_t length = 0;
  uint64_t body = 0;
};
Descriptor DescriptorAt(const std::string& bytes, uint64_t at) {
  Descriptor d;
  d.tag = static_cast<uint8_t>(bytes[at++]);
  // The size field has a variable length; the call moves the local offset past it, which is why
  // the body position is taken afterwards.
  d.length = aace2e::DescriptorLength(bytes, at);
  d.body = at;
  return d;
}

struct Row {
  const char* name;
  std::vector<std::string> inputs;
  // Must agree with the inputs: these flags choose the playback checks, the expected track IDs and
  // the profile levels.
  bool video, audio;
  std::string od_command;  // hex
  std::string scene;       // hex
};

const Row kRows[] = {
    {"H.264 + AAC",
     {kVideo, kAudio},
     true,
     true,
     "01101106051F0F020001" "1106029F0F020002",
     "C0101281302A05726042822829D04F00"},
    {"AAC only", {kAudio}, false, true, "01081106029F0F020001", "C0101281302A057C"},
    {"H.264 only", {kVideo}, true, false, "01081106051F0F020001", "C01012604282282" "9D04F00"},
};

TEST(IsmaOutput, TracksCommandsAndPlayback) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::vector<std::string> source_hashes = oracle::VideoHashes(oracle::FixturePath(kVideo), true);
  const std::string source_md5 = oracle::AudioMd5(oracle::FixturePath(kAudio));
  // Without these two checks, a source that could not be decoded would compare equal to an output
  // that could not be decoded either.
  ASSERT_FALSE(source_hashes.empty());
  ASSERT_FALSE(source_md5.empty());
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string out = dir.File("isma.mp4");
    std::string inputs;
    for (const std::string& input : row.inputs) inputs += " " + ShellQuote(oracle::FixturePath(input));
    ASSERT_EQ(aace2e::RunHost("-p 0x6200 -o " + ShellQuote(out) + inputs), 0);

    const oracle::ProbeResult probe = oracle::ProbeClean(out);
    EXPECT_TRUE(probe.clean) << probe.diagnostics;
    if (row.video) {
      EXPECT_EQ(oracle::VideoHashes(out), source_hashes);
    }
    if (row.audio) {
      EXPECT_EQ(oracle::AudioMd5(out), source_md5);
    }

    const std::string file = oracle::ReadFile(out);
    const std::vector<Box> top = WalkBoxes(file, 0, file.size());
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].type, "ftyp");
    EXPECT_EQ(top[1].type, "mdat");
    EXPECT_EQ(top[2].type, "moov");
    EXPECT_EQ(top[2].offset, top[1].offset + top[1].size) << "moov right after mdat";
    const Box& mdat = top[1];
    const std::vector<Track> tracks = ReadTracks(file, top[2]);

    // Video comes before audio; the order matters because the list is compared with 'mpod' as a
    // whole and its positions are the references in the object descriptors.
    std::vector<uint32_t> referenced;
    if (row.video) referenced.push_back(201);
    if (row.audio) referenced.push_back(101);
    // The two extra tracks are the scene description and the object descriptor track.
    ASSERT_EQ(tracks.size(), referenced.size() + 2);
    for (const uint32_t id : referenced) {
      const Track* media = FindTrack(tracks, id);
      ASSERT_TRUE(media) << id;
      EXPECT_EQ(media->handler, id == 201 ? "vide" : "soun");
    }
    const Track* scene = FindTrack(tracks, 1);
    const Track* od = FindTrack(tracks, 2);
    ASSERT_TRUE(scene && od);
    EXPECT_EQ(scene->handler, "sdsm");
    EXPECT_EQ(od->handler, "odsm");
    EXPECT_EQ(scene->entry, "mp4s");
    EXPECT_EQ(od->entry, "mp4s");
    EXPECT_EQ(od->mpod, referenced);
    EXPECT_TRUE(scene->mpod.empty());

    // The 'iods': MP4_IOD with ES_ID_Inc 1 and 2 only; audio and visual profile levels 0xFE
    // when the kind is present.
    Box iods;
    ASSERT_TRUE(FindBox(file, top[2].offset + 8, top[2].offset + top[2].size, "iods", &iods));
    // Always five bytes, so the box size is the same for every row: 8 header, 4 version and flags,
    // 2 tag and size, 2 ID and flag bits, 5 levels and 2 * 6 for the ES_ID_Inc entries make 33, or
    // 0x21.
    const std::string levels = std::string("FFFF") + (row.audio ? "FE" : "FF") + (row.video ? "FE" : "FF") + "FF";
    EXPECT_EQ(Hex(file.substr(iods.offset, iods.size)),
              "00000021" "696F6473" "00000000" "1013" "004F" + levels + "0E0400000001" "0E0400000002");

    // The command samples, inside the media data.
    const std::string od_sample = CommandSample(file, *od);
    const std::string scene_sample = CommandSample(file, *scene);
    EXPECT_EQ(Hex(od_sample), row.od_command);
    EXPECT_EQ(Hex(scene_sample), row.scene);
    for (const Track* command : {od, scene}) {
      ASSERT_EQ(command->offsets.size(), 1u);
      EXPECT_GE(command->offsets[0], mdat.offset + mdat.header);
      EXPECT_LE(command->offsets[0] + command->sizes[0], mdat.offset + mdat.size);
    }
    mp4::descriptor::ObjectDescriptorUpdate update;
    uint32_t consumed = 0;
    ASSERT_TRUE(update.Parse(reinterpret_cast<const uint8_t*>(od_sample.data()), static_cast<uint32_t>(od_sample.size()),
                             consumed));
    // The update command must fill the whole sample, with no bytes left behind it.
    EXPECT_EQ(consumed, od_sample.size());
    ASSERT_EQ(update.GetCount(), referenced.size());
    for (size_t i = 0; i < referenced.size(); ++i) {
      const bool video = referenced[i] == 201;
      EXPECT_EQ(update.GetDescriptor(i)->ObjectDescriptorID, video ? 20 : 10);
      // The reference is the 1-based position in 'mpod', not a track ID: audio track 101 is
      // reference 2 beside video, but 1 when it is alone.
      EXPECT_EQ(update.GetDescriptor(i)->esIdRefs, std::vector<uint16_t>{static_cast<uint16_t>(i + 1)});
    }

    // The 'mp4s' esds: objectTypeIndication and streamType 1/1 (object descriptors) and 2/3
    // (scene), bufferSizeDB the command's size, and tag 0x03/0x04 sizes that fit the box.
    for (const auto& [track, type] : {std::pair{od, 1}, std::pair{scene, 2}}) {
      const std::string& esds = track->esds;
      ASSERT_GT(esds.size(), 12u);
      // The descriptor starts after the box header (8) and version and flags (4).
      const Descriptor es = DescriptorAt(esds, 12);
      EXPECT_EQ(es.tag, 0x03);
      EXPECT_EQ(es.body + es.length, esds.size());
      // Skips the 2-byte ES_ID and the flags byte; this holds while no flag announces an optional
      // field before the decoder configuration.
      const Descriptor config = DescriptorAt(esds, es.body + 3);
      EXPECT_EQ(config.tag, 0x04);
      EXPECT_LE(config.body + config.length, es.body + es.length);
      EXPECT_EQ(static_cast<uint8_t>(esds[config.body]), type);
      // The stream type is the upper six bits of the byte, so the two low bits are shifted out.
      EXPECT_EQ(static_cast<uint8_t>(esds[config.body + 1]) >> 2, type == 1 ? 1 : 3);
      // The 3-byte buffer size follows the object type and stream type bytes. The AAC-only object
      // descriptor command, 20 hex digits long, gives 10.
      EXPECT_EQ(ReadBe(esds, config.body + 2, 3), track->sizes[0]);
    }
  }
}

// ffprobe reads the 'mp4a' esds of the ISMA file: the descriptor sizes it reports are ours.
TEST(IsmaOutput, FfprobeReadsTheAudioDescriptorSizes) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string out = dir.File("isma.mp4");
  ASSERT_EQ(aace2e::RunHost("-p 0x6200 -o " + ShellQuote(out) + " " + ShellQuote(oracle::FixturePath(kAudio))), 0);
  std::string trace;
  oracle::RunCommand("ffprobe -v trace " + ShellQuote(out), nullptr, &trace);
  const std::string file = oracle::ReadFile(out);
  const size_t mp4a = file.find("mp4a");
  // Searching from 'mp4a' onwards skips any earlier 'esds' of the 'mp4s' tracks. If 'mp4a' is
  // missing, this search finds nothing either and the assertion below stops the test.
  const size_t esds = file.find("esds", mp4a);
  ASSERT_NE(esds, std::string::npos);
  // The match is at the box type, 4 bytes into the box, so 8 more bytes lead past the type,
  // version and flags.
  const Descriptor es = DescriptorAt(file, esds + 8);
  const Descriptor config = DescriptorAt(file, es.body + 3);
  EXPECT_NE(trace.find("tag=0x03 len=" + std::to_string(es.length)), std::string::npos) << trace;
  EXPECT_NE(trace.find("tag=0x04 len=" + std::to_string(config.length)), std::string::npos);
}

TEST(IsmaOutput, ModesAndThreads) {
  oracle::TempDir dir;
  const std::vector<std::string> inputs = {oracle::FixturePath(kVideo), oracle::FixturePath(kAudio)};
  enginetest::MuxOptions isma;
  isma.preset = 0x6200;
  enginetest::MuxOptions moov_first = isma;
  moov_first.moov_first = true;
  const auto plain = enginetest::MuxFiles(inputs, dir.File("plain.mp4"), isma);
  const auto first = enginetest::MuxFiles(inputs, dir.File("first.mp4"), moov_first);
  ASSERT_EQ(plain.run, 0);
  ASSERT_EQ(first.run, 0);
  auto order = [](const std::string& file) {
    std::vector<std::string> types;
    for (const Box& box : WalkBoxes(file, 0, file.size())) types.push_back(box.type);
    return types;
  };
  const std::string plain_file = oracle::ReadFile(dir.File("plain.mp4"));
  // Makes sure the comparisons below work on a real ISMA file and not on two empty strings.
  ASSERT_GT(plain_file.size(), 100000u);
  ASSERT_NE(plain_file.find("odsm"), std::string::npos);
  EXPECT_EQ(order(oracle::ReadFile(dir.File("first.mp4"))), order(plain_file)) << "the mode keeps the movie last";
  // Compared with == inside EXPECT_TRUE, so a failure does not print both files.
  EXPECT_TRUE(enginetest::WithoutTimes(oracle::ReadFile(dir.File("first.mp4"))) == enginetest::WithoutTimes(plain_file));

  enginetest::MuxOptions fragmented = isma;
  fragmented.fragmented = true;
  const auto refused = enginetest::MuxFiles(inputs, dir.File("fragmented.mp4"), fragmented);
  EXPECT_NE(refused.run, 0);
  ASSERT_FALSE(refused.errors.empty());
  EXPECT_EQ(refused.errors.front(), "Fragmented output is not available with the metadata of stream compatibility 3\n");

  // Each thread writes only its own result and output file, and shares the inputs and options
  // read-only; the results are read after both joins.
  enginetest::MuxResult a, b;
  std::thread one([&] { a = enginetest::MuxFiles(inputs, dir.File("a.mp4"), isma); });
  std::thread two([&] { b = enginetest::MuxFiles(inputs, dir.File("b.mp4"), isma); });
  one.join();
  two.join();
  ASSERT_EQ(a.run, 0);
  ASSERT_EQ(b.run, 0);
  const std::string file_a = enginetest::WithoutTimes(oracle::ReadFile(dir.File("a.mp4")));
  EXPECT_TRUE(file_a == enginetest::WithoutTimes(oracle::ReadFile(dir.File("b.mp4"))));
  // Also compared with the file muxed alone, since two parallel runs could agree with each other
  // and both be wrong.
  EXPECT_TRUE(file_a == enginetest::WithoutTimes(plain_file));
}

}  // namespace
