// The player-device presets through the sample host: PSP, iPod, iPhone, profile 8 and
// QuickTime files play as their sources, with the brands, identification boxes and edit
// lists of their mode.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "e2e/aac_e2e_support.h"
#include "e2e/dece_document.h"
#include "e2e/engine_box_walk.h"
#include "e2e/engine_test_host.h"
#include "e2e/oracle.h"

namespace {

using enginetest::Box;
using enginetest::FindBox;
using enginetest::ReadBe;
using enginetest::WalkBoxes;
using oracle::ShellQuote;

// Runs the muxer on elementary-stream fixtures, through the mp4mux command or in process through
// enginetest::MuxFiles, and checks each result from two sides. The oracle helpers compare the
// streams read back from the output with those of the sources, while the box helpers read the
// file's bytes at fixed offsets. WalkBoxes gives the boxes of a range, ReadTracks condenses each
// 'trak' into a Track, and ByHandler picks one by handler type. Those offsets start at a box's
// size field and assume the version 0 layouts. A test that loops writes every run to the same
// path, so the file must be read before the next run.
constexpr char kVideo[] = "h264_bframes.264";
constexpr char kAudio[] = "aac_lc.adts";

struct HostOutput {
  int status = -1;
  std::string err;
};

// The arguments are pasted into a command string, so callers must quote paths with ShellQuote. The
// error text is kept whole because tests compare it exactly, even expecting it to be empty.
HostOutput Host(const std::string& args) {
  HostOutput out;
  out.status = oracle::RunCommand(std::string(MP4MUX_BINARY_DIR) + "/mp4mux -q " + args, nullptr, &out.err);
  return out;
}

// Each path brings its own leading space, so the result can follow another argument directly.
// Inputs keep the order of the list.
std::string Inputs(const std::vector<std::string>& fixtures) {
  std::string text;
  for (const std::string& f : fixtures) text += " " + ShellQuote(oracle::FixturePath(f));
  return text;
}

// ffprobe prints one line per packet, so the count of line ends is the count of packets; no output
// gives 0. The stream argument is an ffprobe selector such as "a".
size_t PacketCount(const std::string& file, const char* stream) {
  const std::string packets = aace2e::Ffprobe(std::string("-select_streams ") + stream + " -show_entries packet=pts -of csv=p=0", file);
  size_t lines = 0;
  for (char c : packets) lines += c == '\n';
  return lines;
}

// The brands of the 'ftyp': major, minor version, compatible brands.
struct Brands {
  std::string major;
  uint32_t minor = 0;
  std::vector<std::string> compatible;
};

Brands ReadBrands(const std::string& file, const Box& ftyp) {
  Brands b;
  b.major = file.substr(ftyp.offset + 8, 4);
  b.minor = static_cast<uint32_t>(ReadBe(file, ftyp.offset + 12, 4));
  // Compatible brands fill the rest of the box in steps of four. A 24-byte 'ftyp' has them at 16
  // and 20, which gives two.
  for (uint64_t at = ftyp.offset + 16; at + 4 <= ftyp.offset + ftyp.size; at += 4) b.compatible.push_back(file.substr(at, 4));
  return b;
}

// What one track holds of the mode's boxes.
struct Track {
  std::string handler;
  uint32_t id = 0;
  uint64_t duration = 0;               // 'tkhd'
  std::vector<int64_t> edit_times;     // 'elst' media times
  // Stays -1 when the track has no 'ctts', so a check for a value above 0 also catches the missing
  // box.
  int64_t first_composition_offset = -1;
  std::string minf_handler;            // the data handler type of a 'minf' 'hdlr'
  size_t uuid_boxes = 0;
  std::string box;                     // the whole 'trak'
};

// Returns the tracks in file order. A box that is missing leaves its field at the default instead
// of failing here, so the tests must check what they rely on.
std::vector<Track> ReadTracks(const std::string& file, const Box& moov) {
  std::vector<Track> tracks;
  for (const Box& trak : WalkBoxes(file, moov.offset + moov.header, moov.offset + moov.size)) {
    if (trak.type != "trak") continue;
    const uint64_t begin = trak.offset + trak.header, end = trak.offset + trak.size;
    Track t;
    t.box = file.substr(trak.offset, trak.size);
    Box box;
    if (FindBox(file, begin, end, "tkhd", &box)) {
      // In a version 0 'tkhd' two 32-bit times follow the version and flags, which puts the track
      // id at 20 and, after a reserved word, the duration at 28.
      t.id = static_cast<uint32_t>(ReadBe(file, box.offset + 20, 4));
      t.duration = ReadBe(file, box.offset + 28, 4);
    }
    // QuickTime tracks hold two 'hdlr' boxes. This has to be the media handler, such as 'vide' or
    // 'soun'; the one inside 'minf' is read separately below.
    if (FindBox(file, begin, end, "hdlr", &box)) t.handler = file.substr(box.offset + 16, 4);
    if (FindBox(file, begin, end, "elst", &box)) {
      const uint64_t count = ReadBe(file, box.offset + 12, 4);
      // Entries start at 16 and take 12 bytes: duration, media time, rate. The media time of entry
      // 0 is therefore at 20 and that of entry 1 at 32. The cast to int32_t restores the sign, so
      // 0xFFFFFFFF becomes -1, the mark of an empty edit.
      for (uint64_t i = 0; i < count; ++i) t.edit_times.push_back(static_cast<int32_t>(ReadBe(file, box.offset + 20 + 12 * i, 4)));
    }
    // The entry count is at 12, the first entry's sample count at 16 and its offset at 20.
    if (FindBox(file, begin, end, "ctts", &box)) t.first_composition_offset = static_cast<int64_t>(ReadBe(file, box.offset + 20, 4));
    Box minf;
    if (FindBox(file, begin, end, "minf", &minf)) {
      for (const Box& child : WalkBoxes(file, minf.offset + 8, minf.offset + minf.size)) {
        if (child.type == "hdlr") t.minf_handler = file.substr(child.offset + 16, 4);
      }
    }
    // Looks at the direct children of the 'trak'; each comparison adds 0 or 1.
    for (const Box& child : WalkBoxes(file, begin, end)) t.uuid_boxes += child.type == "uuid";
    tracks.push_back(t);
  }
  return tracks;
}

// The pointer refers into the caller's vector, which must outlive it and stay unchanged. With
// several tracks of one handler the first wins; with none the result is null.
const Track* ByHandler(const std::vector<Track>& tracks, const char* handler) {
  for (const Track& t : tracks) {
    if (t.handler == handler) return &t;
  }
  return nullptr;
}

struct Row {
  // Passed to -p as written and also used in the test's name, so it may hold just letters, digits
  // and underscores.
  const char* preset;
  bool moov_first;  // PSP files keep their movie box last
  const char* major;
  uint32_t minor;
  std::vector<std::string> compatible;
};

// The spelling of a preset matters: the test compares it as text with "4" and with the prefix
// "0x40", so "0x4" would miss the QuickTime checks. Brands are padded with spaces to four
// characters, and the compatible ones are compared in order.
const Row kRows[] = {
    {"0x4000", false, "MSNV", 0x012928C0, {"MSNV", "mp42", "isom"}},
    {"0x4001", false, "MSNV", 0x012928C0, {"MSNV", "mp42", "isom"}},
    {"0x5000", true, "M4V ", 1, {"M4V ", "mp42", "isom"}},
    {"0x5001", true, "M4V ", 1, {"M4V ", "mp42", "isom"}},
    {"7", true, "M4V ", 1, {"M4V ", "mp42", "isom"}},
    {"0x5010", true, "mp42", 0, {"mp42", "isom"}},
    {"4", true, "mp42", 0, {"mp42", "mp41"}},
};

// The PSP boxes: PROF right after 'ftyp', a movie USMT with its four entries, a track USMT and
// one edit in each track, no 'iods'.
void CheckPspBoxes(const std::string& file, const std::vector<Box>& top, const std::vector<Track>& tracks,
                   const char* kind) {
  // A failed ASSERT leaves this helper but not the calling test, which then goes on with its loop.
  // The four boxes expected are 'ftyp', 'uuid', 'mdat' and 'moov', in that order.
  ASSERT_GE(top.size(), 4u);
  ASSERT_EQ(top[1].type, "uuid");
  const std::string prof = file.substr(top[1].offset, top[1].size);
  // The fixed offsets below depend on this size: the audio entry starts at 52 and the video entry
  // at 96.
  ASSERT_EQ(prof.size(), 148u);
  EXPECT_EQ(prof.substr(8, 4), "PROF");
  const Track* video = ByHandler(tracks, "vide");
  const Track* audio = ByHandler(tracks, "soun");
  ASSERT_TRUE(video && audio);
  // The profile refers to tracks by id, so its ids must agree with those in the 'tkhd' boxes.
  EXPECT_EQ(ReadBe(prof, 52 + 12, 4), audio->id);
  EXPECT_EQ(prof.substr(52 + 16, 4), "mp4a");
  EXPECT_EQ(ReadBe(prof, 96 + 12, 4), video->id);
  EXPECT_EQ(prof.substr(96 + 16, 4), std::string(kind) == "h264" ? "avc1" : "mp4v");
  // The rate is 16.16 fixed point: 25 frames per second is stored as 0x00190000.
  EXPECT_EQ(ReadBe(prof, 132, 4), 25u << 16) << "25 frames per second";
  EXPECT_EQ(ReadBe(prof, 140, 2), 320u);
  EXPECT_EQ(ReadBe(prof, 142, 2), 240u);
  EXPECT_EQ(top[2].type, "mdat");
  EXPECT_EQ(top[2].header, 8u) << "32-bit media data size";
  const Box& moov = top[3];
  Box iods;
  EXPECT_FALSE(FindBox(file, moov.offset + 8, moov.offset + moov.size, "iods", &iods));
  Box usmt;
  bool found = false;
  for (const Box& child : WalkBoxes(file, moov.offset + 8, moov.offset + moov.size)) {
    // Direct children of the 'moov' are walked, so the 'uuid' boxes inside the tracks cannot be
    // taken for the movie's.
    if (child.type == "uuid") usmt = child, found = true;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(file.substr(usmt.offset + 8, 4), "USMT");
  // The box header takes 8 bytes and the 16-byte identifier that starts with USMT ends at 24. The
  // inner box has its size there, its type at 28 and its entry count at 32.
  EXPECT_EQ(file.substr(usmt.offset + 28, 4), "MTDT");
  EXPECT_EQ(ReadBe(file, usmt.offset + 32, 2), 4u);
  // The date entry is the last: 19 characters of UTF-16 and a zero unit.
  const uint64_t end = usmt.offset + usmt.size;
  EXPECT_EQ(ReadBe(file, end - 2, 2), 0u);
  // The text starts 40 bytes before the end: 19 units of two bytes plus the zero unit. Character 4
  // is 8 bytes further on, and its low byte comes second, so the slash after a four-digit year is
  // at end - 31.
  EXPECT_EQ(file[end - 2 * 19 - 2 + 1 + 2 * 4], '/');
  for (const Track& t : tracks) {
    EXPECT_EQ(t.uuid_boxes, 1u) << t.handler;
    EXPECT_EQ(t.edit_times.size(), 1u) << t.handler;
  }
}

class DevicePreset : public ::testing::TestWithParam<Row> {};

// Each row is muxed plainly and, where the row allows it, again with the movie box first. Content
// and brands are checked for all rows; after that the PSP rows branch off to their own box checks.
TEST_P(DevicePreset, PlaysAsTheSourcesWithTheModesBoxes) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::vector<std::string> source_hashes = oracle::VideoHashes(oracle::FixturePath(kVideo), true);
  const std::string source_md5 = oracle::AudioMd5(oracle::FixturePath(kAudio));
  const size_t audio_packets = PacketCount(oracle::FixturePath(kAudio), "a");
  // Without these two guards, sources that could not be read would compare equal to an output that
  // is just as empty.
  ASSERT_FALSE(source_hashes.empty());
  ASSERT_GT(audio_packets, 0u);
  {
    const Row& row = GetParam();
    for (const bool moov_first : {false, true}) {
      if (moov_first && !row.moov_first) continue;
      SCOPED_TRACE(std::string(row.preset) + (moov_first ? " movie first" : " plain"));
      const std::string out = dir.File("device.mp4");
      const HostOutput run = Host("-p " + std::string(row.preset) + (moov_first ? " --moov-first" : "") + " -o " +
                                  ShellQuote(out) + Inputs({kVideo, kAudio}));
      ASSERT_EQ(run.status, 0) << run.err;
      const bool quicktime = std::string(row.preset) == "4";
      // The QuickTime preset prints this one message even with -q; the other presets must print
      // nothing.
      EXPECT_EQ(run.err, quicktime ? "Set media time offset to 1\n" : "");
      const oracle::ProbeResult probe = oracle::ProbeClean(out);
      EXPECT_TRUE(probe.clean) << probe.diagnostics;
      EXPECT_EQ(oracle::VideoHashes(out), source_hashes);
      EXPECT_EQ(oracle::AudioMd5(out), source_md5);
      EXPECT_EQ(PacketCount(out, "a"), audio_packets);

      const std::string file = oracle::ReadFile(out);
      const std::vector<Box> top = WalkBoxes(file, 0, file.size());
      ASSERT_GE(top.size(), 3u);
      ASSERT_EQ(top[0].type, "ftyp");
      const Brands brands = ReadBrands(file, top[0]);
      EXPECT_EQ(brands.major, row.major);
      EXPECT_EQ(brands.minor, row.minor);
      EXPECT_EQ(brands.compatible, row.compatible);
      Box moov, mdat;
      for (const Box& box : top) {
        if (box.type == "moov") moov = box;
        if (box.type == "mdat") mdat = box;
      }
      // Also catches a file without a movie box, since the variable then keeps its default type.
      ASSERT_EQ(moov.type, "moov");
      EXPECT_EQ(moov.offset < mdat.offset, moov_first);
      const std::vector<Track> tracks = ReadTracks(file, moov);
      const Track* video = ByHandler(tracks, "vide");
      const Track* audio = ByHandler(tracks, "soun");
      ASSERT_TRUE(video && audio);
      // A positive offset is needed for the edit check below to mean anything: with 0, an edit
      // that ignores reordering would pass too.
      ASSERT_GT(video->first_composition_offset, 0) << "the fixture has reordered pictures";

      const std::string preset = row.preset;
      // True for a preset that starts with "0x40", so 0x4000 and 0x4001 match and 0x5000 does not.
      if (preset.rfind("0x40", 0) == 0) {
        CheckPspBoxes(file, top, tracks, "h264");
        continue;
      }
      if (preset != "4" && preset != "0x5010" && !moov_first) {
        EXPECT_EQ(mdat.header, 8u) << "32-bit media data size";
      }
      ASSERT_EQ(video->edit_times.size(), 1u);
      // With reordered pictures the first one is shown later than its decoding time. An edit that
      // starts at that offset, say 3600 for an offset of 3600, moves it back to time zero and
      // keeps it in step with the audio, whose edit starts at 0.
      EXPECT_EQ(video->edit_times[0], video->first_composition_offset);
      ASSERT_EQ(audio->edit_times.size(), 1u);
      EXPECT_EQ(audio->edit_times[0], 0);
      // Durations in 'tkhd' are in the movie's timescale, so those of different tracks can be
      // compared directly.
      EXPECT_EQ(audio->duration, video->duration);
      if (quicktime) {
        EXPECT_EQ(video->minf_handler, "alis");
        EXPECT_EQ(audio->minf_handler, "alis");
      }
    }
  }
}

// Names each case after its preset, as in preset_0x4000. The names must be unique, so a preset can
// appear in one row.
INSTANTIATE_TEST_SUITE_P(Presets, DevicePreset, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string("preset_") + info.param.preset; });

TEST(DeviceModes, PspProfileOfMpeg4VisualAndAudioCaps) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string out = dir.File("psp.mp4");
  ASSERT_EQ(aace2e::RunHost("-p 0x4000 -o " + ShellQuote(out) + Inputs({"mpeg4_320x240.m4v", kAudio})), 0);
  EXPECT_TRUE(oracle::ProbeClean(out).clean);
  std::string file = oracle::ReadFile(out);
  std::vector<Box> top = WalkBoxes(file, 0, file.size());
  ASSERT_GE(top.size(), 2u);
  ASSERT_EQ(top[1].type, "uuid");
  EXPECT_EQ(file.substr(top[1].offset + 96 + 16, 4), "mp4v");

  // 192 kb/s stereo audio: the profile and the 'esds' give the device's 128 kb/s.
  ASSERT_EQ(aace2e::RunHost("-p 0x4000 -o " + ShellQuote(out) + Inputs({kVideo, "aac_48000_stereo_192k.adts"})), 0);
  EXPECT_TRUE(oracle::ProbeClean(out).clean);
  file = oracle::ReadFile(out);
  top = WalkBoxes(file, 0, file.size());
  ASSERT_EQ(top[1].type, "uuid");
  // The profile counts in kilobits per second and the 'esds' in bits, hence 128 here and 128000
  // below.
  EXPECT_EQ(ReadBe(file, top[1].offset + 52 + 32, 4), 128u) << "APRF maximum";
  const size_t esds = file.find("esds", file.find("mp4a"));
  ASSERT_NE(esds, std::string::npos);
  // ES_Descriptor (tag 3: ES_ID, flags), then the DecoderConfigDescriptor (tag 4: object
  // type, stream type, buffer size, maximum bitrate).
  uint64_t at = esds + 8 + 1;
  // Must move the position past the length bytes, as the steps that follow count from the first
  // byte after them.
  aace2e::DescriptorLength(file, at);
  at += 3;
  ASSERT_EQ(file[at++], '\x04');
  aace2e::DescriptorLength(file, at);
  // Object type and stream type take one byte each and the buffer size three, so the maximum
  // bitrate starts at 5.
  EXPECT_EQ(ReadBe(file, at + 5, 4), 128000u) << "'esds' maximum bitrate";
}

// Inputs that are not one video and one audio stream: the PSP message once, generic brands.
TEST(DeviceModes, PspWithOtherInputsFallsBack) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string out = dir.File("psp.mp4");
  // The first set has one audio stream too many, the second has two videos and no audio.
  for (const std::vector<std::string>& inputs :
       {std::vector<std::string>{kVideo, kAudio, "aac_22050_mono.adts"}, std::vector<std::string>{kVideo, "h264_nobframes.264"}}) {
    const HostOutput run = Host("-p 0x4000 -o " + ShellQuote(out) + Inputs(inputs));
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole error text is compared, so a repeated message would fail. Falling back still
    // counts as success, with status 0.
    EXPECT_EQ(run.err, "Error, PSP needs one audio and one video stream as input, reset to standard muxing\n");
    EXPECT_TRUE(oracle::ProbeClean(out).clean);
    const std::string file = oracle::ReadFile(out);
    const std::vector<Box> top = WalkBoxes(file, 0, file.size());
    ASSERT_FALSE(top.empty());
    const Brands brands = ReadBrands(file, top[0]);
    EXPECT_EQ(brands.major, "mp42");
    EXPECT_EQ(brands.compatible, (std::vector<std::string>{"isom", "mp42"}));
    EXPECT_EQ(file.find("USMT"), std::string::npos);
  }
}

// The date text of the movie USMT box, blanked: two runs a second apart differ there only.
std::string WithoutDate(std::string file) {
  file = enginetest::WithoutTimes(file);
  // Takes the last USMT, so the movie's box has to come after those of the tracks.
  const size_t usmt = file.rfind("USMT");
  // A file without the box, as the QuickTime output is expected to be, comes back with just its
  // times blanked.
  if (usmt == std::string::npos) return file;
  const uint64_t box = usmt - 8;
  const uint64_t end = box + ReadBe(file, box, 4);
  // Clears the 38 bytes before the final zero unit: in a box that ends at 1000, bytes 960 to 997.
  for (uint64_t at = end - 2 - 2 * 19; at < end - 2; ++at) file[at] = 0;
  return file;
}

// Muxes each preset alone first and then both at once; state shared between two runs would show up
// as a difference from the file made alone. Bytes are compared with bytes, so no oracle is
// required.
TEST(DeviceModes, PspAndQuickTimeOnTwoThreads) {
  oracle::TempDir dir;
  const std::vector<std::string> inputs = {oracle::FixturePath(kVideo), oracle::FixturePath(kAudio)};
  enginetest::MuxOptions psp, quicktime;
  psp.preset = 0x4000;
  quicktime.preset = 4;
  ASSERT_EQ(enginetest::MuxFiles(inputs, dir.File("psp_alone.mp4"), psp).run, 0);
  ASSERT_EQ(enginetest::MuxFiles(inputs, dir.File("qt_alone.mp4"), quicktime).run, 0);
  enginetest::MuxResult a, b;
  // Each thread writes its own result and its own file. The results may be read after both joins,
  // not before.
  std::thread one([&] { a = enginetest::MuxFiles(inputs, dir.File("psp.mp4"), psp); });
  std::thread two([&] { b = enginetest::MuxFiles(inputs, dir.File("qt.mp4"), quicktime); });
  one.join();
  two.join();
  ASSERT_EQ(a.run, 0);
  ASSERT_EQ(b.run, 0);
  // Keeps two empty or cut-off files from passing as equal.
  ASSERT_GT(oracle::ReadFile(dir.File("psp.mp4")).size(), 100000u);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both files.
  EXPECT_TRUE(WithoutDate(oracle::ReadFile(dir.File("psp.mp4"))) == WithoutDate(oracle::ReadFile(dir.File("psp_alone.mp4"))));
  EXPECT_TRUE(WithoutDate(oracle::ReadFile(dir.File("qt.mp4"))) == WithoutDate(oracle::ReadFile(dir.File("qt_alone.mp4"))));
}

}  // namespace

namespace {

// QuickTime output with a timecode start of an hour: a third track of handler 'tmcd' whose
// one sample is the start frame, read by ffprobe as the timecode 01:00:00:00.
TEST(DeviceModes, QuickTimeTimecodeTrack) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::vector<std::string> inputs = {oracle::FixturePath(kVideo), oracle::FixturePath(kAudio)};
  const std::vector<std::string> source_hashes = oracle::VideoHashes(inputs[0], true);
  const std::string source_md5 = oracle::AudioMd5(inputs[1]);
  for (const bool moov_first : {false, true}) {
    SCOPED_TRACE(moov_first ? "movie first" : "plain");
    enginetest::MuxOptions options;
    options.preset = 4;
    options.timecode_start = 3600;
    options.moov_first = moov_first;
    options.warnings_as_errors = true;
    const std::string out = dir.File("qt.mov");
    const auto run = enginetest::MuxFiles(inputs, out, options);
    ASSERT_EQ(run.run, 0);
    // The usual QuickTime message must be the sole entry, so a warning about the timecode track
    // would fail here.
    EXPECT_EQ(run.errors, std::vector<std::string>{"Set media time offset to 1\n"});
    const oracle::ProbeResult probe = oracle::ProbeClean(out);
    EXPECT_TRUE(probe.clean) << probe.diagnostics;
    EXPECT_EQ(aace2e::Ffprobe("-select_streams d:0 -show_entries stream=codec_tag_string:stream_tags=timecode "
                              "-of default=nw=1", out),
              "codec_tag_string=tmcd\nTAG:timecode=01:00:00:00\n");
    EXPECT_EQ(oracle::VideoHashes(out), source_hashes);
    EXPECT_EQ(oracle::AudioMd5(out), source_md5);

    const std::string file = oracle::ReadFile(out);
    const std::vector<Box> top = WalkBoxes(file, 0, file.size());
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(ReadBrands(file, top[0]).major, "qt  ");
    Box moov;
    for (const Box& box : top) {
      if (box.type == "moov") moov = box;
    }
    const std::vector<Track> tracks = ReadTracks(file, moov);
    ASSERT_EQ(tracks.size(), 3u);
    const Track* timecode = ByHandler(tracks, "tmcd");
    const Track* video = ByHandler(tracks, "vide");
    ASSERT_TRUE(timecode && video);
    ASSERT_EQ(timecode->edit_times.size(), 1u);
    // The 'elst' segment of the timecode track lasts as long as the video.
    const size_t elst = timecode->box.find("elst");
    ASSERT_NE(elst, std::string::npos);
    // This offset counts from the type, not from the size field as with FindBox: version and flags
    // at 4, entry count at 8, first segment duration at 12.
    EXPECT_EQ(ReadBe(timecode->box, elst + 12, 4), video->duration);
    // 'gmhd' holds a default 'gmin' and a 'tmcd' with its 'tcmi'.
    const size_t gmhd = timecode->box.find("gmhd");
    ASSERT_NE(gmhd, std::string::npos);
    // Sixteen bytes print as 48 characters, so this compares the 'gmhd' header and the start of
    // 'gmin'. The size 0x56 is 86: 8 for the header, 24 for 'gmin', 8 for the 'tmcd' header and 46
    // for 'tcmi'.
    EXPECT_EQ(aace2e::Hex(timecode->box.substr(gmhd - 4, 8 + 24 + 8 + 8)).substr(0, 3 * 16),
              "00 00 00 56 67 6D 68 64 00 00 00 18 67 6D 69 6E ");
    // The length of 12 is given because the text holds zero bytes, which would otherwise end it
    // early.
    EXPECT_NE(timecode->box.find(std::string("tmcd\x00\x00\x00\x2E" "tcmi", 12)), std::string::npos);
    // The entry: 25 frames per second; the sample: frame 90000.
    const size_t stsd = timecode->box.find("stsd");
    ASSERT_NE(stsd, std::string::npos);
    // From the type, 12 leads to the first entry. Its common part takes 16 bytes, then come a
    // reserved word, flags, timescale and frame duration, which puts the frame count at 32.
    EXPECT_EQ(static_cast<uint8_t>(timecode->box[stsd + 12 + 8 + 24]), 25);
    Box stco;
    ASSERT_TRUE(FindBox(timecode->box, 8, timecode->box.size(), "stco", &stco));
    // Chunk offsets count from the start of the file, so the sample is read from the file and not
    // from the track's box.
    const uint64_t offset = ReadBe(timecode->box, stco.offset + 16, 4);
    // An hour at 25 frames per second is 3600 x 25 = 90000 frames, or 0x00015F90.
    EXPECT_EQ(aace2e::Hex(file.substr(offset, 4)), "00 01 5F 90");
  }
}

// Inputs the timecode track needs but does not have: one warning, no timecode track.
// The fixture up to its second picture (the first slice that is not IDR): one frame.
std::string OneFrameStream(const oracle::TempDir& dir) {
  const std::string stream = oracle::ReadFile(oracle::FixturePath("h264_nobframes.264"));
  for (size_t at = stream.find(std::string("\0\0\1", 3)); at != std::string::npos;
       at = stream.find(std::string("\0\0\1", 3), at + 3)) {
    // The low five bits of the byte after the start code are the NAL unit type: 0x41 gives 1, a
    // slice that is not IDR, while 0x65 gives 5, an IDR slice.
    if (at + 3 < stream.size() && (stream[at + 3] & 0x1F) == 1) {
      const std::string path = dir.File("one.264");
      // A start code may have a fourth byte, a zero in front, which belongs to the next unit. With
      // the match at 100 and a zero at 99, the cut is at 99. A failed write gives the empty path.
      return oracle::WriteFile(path, stream.substr(0, at > 0 && stream[at - 1] == 0 ? at - 1 : at)) ? path : "";
    }
  }
  // No second picture was found; the caller treats the empty path as a failure.
  return "";
}

TEST(DeviceModes, TimecodeGuards) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string one_frame = OneFrameStream(dir);
  ASSERT_FALSE(one_frame.empty());
  // Each case lacks one thing the timecode track needs, and muxing must still succeed without that
  // track.
  const struct {
    const char* name;
    std::vector<std::string> inputs;
    int32_t start;
    const char* warning;
  } cases[] = {
      {"no video", {oracle::FixturePath(kAudio)}, 3600, "No timecode track: no video track\n"},
      {"negative start", {oracle::FixturePath(kVideo), oracle::FixturePath(kAudio)}, -1,
       "No timecode track: negative start\n"},
      {"one-frame video", {one_frame, oracle::FixturePath(kAudio)}, 3600,
       "No timecode track: the video has no frame rate\n"},
  };
  for (const auto& c : cases) {
    enginetest::MuxOptions options;
    options.preset = 4;
    options.timecode_start = c.start;
    options.warnings_as_errors = true;
    const std::string out = dir.File("qt.mov");
    const auto run = enginetest::MuxFiles(c.inputs, out, options);
    ASSERT_EQ(run.run, 0) << c.name;
    std::vector<std::string> warnings;
    for (const std::string& line : run.errors) {
      // Other messages, such as the one about the media time offset, may be in the list, so the
      // timecode warnings are picked out by their first words.
      if (line.rfind("No timecode", 0) == 0) warnings.push_back(line);
    }
    EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.name;
    EXPECT_TRUE(oracle::ProbeClean(out).clean) << c.name;
    EXPECT_EQ(oracle::ReadFile(out).find("tmcd"), std::string::npos) << c.name;
  }
}

}  // namespace

namespace {

// Encrypted DECE output: 'pdin' and 'bloc' follow the file-type box, the locations the
// provider gives in the 'bloc'.
TEST(DeviceModes, DeceHeadBoxes) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string keys =
      "kid=00112233445566778899aabbccddeeff\nkey=0123456789abcdef0123456789abcdef\n"
      "system_id=edef8ba979d64acea3c827dcd51d21ed\npssh_data=0801\n"
      "base_location=https://base.example.invalid/\npurchase_location=https://buy.example.invalid/\n";
  ASSERT_TRUE(oracle::WriteFile(dir.File("k.txt"), keys));
  const std::string out = dir.File("e.mp4");
  // The option text is joined without spaces here, so it has to bring its own at both ends.
  ASSERT_EQ(aace2e::RunHost("--cenc " + ShellQuote(dir.File("k.txt")) + decetest::HostOption() + "-o " + ShellQuote(out) + Inputs({kVideo, kAudio})),
            0);
  const std::string file = oracle::ReadFile(out);
  const std::vector<Box> top = WalkBoxes(file, 0, file.size());
  ASSERT_GE(top.size(), 4u);
  EXPECT_EQ(top[0].type, "ftyp");
  ASSERT_EQ(top[1].type, "pdin");
  // The 20 bytes are the size, the type, version and flags, and one pair: the rate 0x000C8000,
  // which is 819200, and the initial delay 3.
  EXPECT_EQ(aace2e::Hex(file.substr(top[1].offset, top[1].size)),
            "00 00 00 14 70 64 69 6E 00 00 00 00 00 0C 80 00 00 00 00 03");
  ASSERT_EQ(top[2].type, "bloc");
  // Twelve bytes of size, type, version and flags come before 1024 bytes of fields: two locations
  // of 256 each and 512 that must be zero.
  ASSERT_EQ(top[2].size, 12u + 1024u);
  const std::string bloc = file.substr(top[2].offset + 12, 1024);
  // The location is 29 characters long and zeros fill its field to 256; the next one has 28
  // characters. Comparing the whole field also proves the padding.
  EXPECT_EQ(bloc.substr(0, 256), std::string("https://base.example.invalid/") + std::string(256 - 29, '\0'));
  EXPECT_EQ(bloc.substr(256, 256), std::string("https://buy.example.invalid/") + std::string(256 - 28, '\0'));
  EXPECT_EQ(bloc.substr(512), std::string(512, '\0'));
  EXPECT_EQ(top[3].type, "moov");
}

}  // namespace
