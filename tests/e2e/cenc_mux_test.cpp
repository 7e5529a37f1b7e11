// End to end: the sample host's --cenc writes fragmented Common Encryption files that an
// independent reader accepts and that the test decryptor turns back into the samples of the
// same run without encryption, for both schemes and both IV sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "boxes/fragments/track_fragment_run_atom.h"
#include "boxes/fragments/trick_play_box.h"
#include "e2e/dece_document.h"
#include "e2e/engine_box_walk.h"
#include "e2e/oracle.h"
#include "e2e/oracle_cenc.h"
#include "tests/boxes/fragments/test_support.h"

namespace {

constexpr char kKid[] = "00112233445566778899aabbccddeeff";
constexpr char kKeyHex[] = "0123456789abcdef0123456789abcdef";
constexpr char kSystemId[] = "edef8ba979d64acea3c827dcd51d21ed";
constexpr char kPsshData[] = "0801";

std::string Bytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

uint32_t Type(const char* t) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
         uint8_t(t[3]);
}

std::string Host() { return std::string(MP4MUX_BINARY_DIR) + "/mp4mux"; }

int RunHost(const std::string& args) {
  std::string err;
  const int status = oracle::RunCommand(oracle::ShellQuote(Host()) + " -q " + args, nullptr, &err);
  EXPECT_EQ(status, 0) << args << "\n" << err;
  return status;
}

std::string Inputs(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += " " + oracle::ShellQuote(oracle::FixturePath(name));
  return text;
}

// Per stream: codec and duration, as ffprobe reads them from the boxes. (Its packet count is
// no measure here: ffmpeg 5.1 looks a packet's encryption entry up in the fragment read last,
// so it stops at the first packet of an earlier fragment; the decryptor counts the samples.)
std::string StreamSummary(const std::string& file) {
  std::string out;
  oracle::RunCommand("ffprobe -v error -show_entries stream=codec_name,duration -of compact " + oracle::ShellQuote(file),
                     &out, nullptr);
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> inputs;
  int scheme;
  int iv_size;  // 0: the host's random 16-byte IVs
};

TEST(CencMux, DecryptsToTheSamplesOfTheClearRun) {
  REQUIRE_ORACLE();
  const std::vector<std::string> both = {"h264_bframes.264", "aac_lc.adts"};
  const Case cases[] = {
      {"h264 cenc iv8", {"h264_bframes.264"}, 0, 8},   {"h264 uv iv16", {"h264_intra_refresh.264"}, 1, 16},
      {"aac cenc iv16", {"aac_lc.adts"}, 0, 16},       {"aac uv iv8", {"aac_lc.adts"}, 1, 8},
      {"both cenc random", both, 0, 0},                {"both uv iv8", both, 1, 8},
      {"both cenc iv8", both, 0, 8},                   {"both uv iv16", both, 1, 16},
      // 50 slices a picture: the UltraViolet split leaves short slices clear and merges them.
      {"slices uv iv16", {"cenc_slices.h264"}, 1, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oracle::TempDir dir;
    std::string keys = std::string("kid=") + kKid + "\nkey=" + kKeyHex + "\nscheme=" + std::to_string(c.scheme) +
                       "\nsystem_id=" + kSystemId + "\npssh_data=" + kPsshData + "\n";
    if (c.iv_size == 8) keys += "iv=f0f1f2f3f4f5f6f7\n";
    if (c.iv_size == 16) keys += "iv=000102030405060708090a0b0c0d0e0f\n";
    ASSERT_TRUE(oracle::WriteFile(dir.File("k.txt"), keys));
    const std::string encrypted = dir.File("e.mp4"), clear = dir.File("c.mp4");
    if (RunHost("--cenc " + oracle::ShellQuote(dir.File("k.txt")) + decetest::HostOption() + "-o " + oracle::ShellQuote(encrypted) +
                Inputs(c.inputs)) != 0 ||
        RunHost("-o " + oracle::ShellQuote(clear) + Inputs(c.inputs)) != 0) {
      continue;
    }

    // The demuxer accepts the file as it stands (the decoders, given ciphertext, may not).
    // Checked with fixed IVs only: ffmpeg looks a packet's encryption entry up in the fragment
    // it read last, and how far its stream probe reads ahead depends on what the decoder makes
    // of the ciphertext, so with random IVs it now and then reads past a fragment and complains.
    if (c.iv_size != 0) {
      std::string warnings;
      oracle::RunCommand("ffprobe -v warning " + oracle::ShellQuote(encrypted), nullptr, &warnings);
      for (const std::string& line : oracle::Lines(warnings)) EXPECT_NE(line.rfind("[mov,", 0), 0u) << line;
    }
    EXPECT_EQ(StreamSummary(encrypted), StreamSummary(clear));

    const oracle::CencFile e = oracle::ReadCencFile(encrypted, Bytes(kKeyHex));
    const oracle::CencFile plain = oracle::ReadCencFile(clear, "");
    ASSERT_EQ(e.error, "");
    ASSERT_EQ(plain.error, "");
    EXPECT_GE(e.fragments, c.inputs.size());
    EXPECT_TRUE(e.has_pssh);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.system_id), 16), Bytes(kSystemId));
    EXPECT_EQ(e.pssh_data, Bytes(kPsshData));
    ASSERT_EQ(e.tracks.size(), plain.tracks.size());
    // The stored samples are ciphertext: another key gives other bytes.
    const oracle::CencFile wrong = oracle::ReadCencFile(encrypted, std::string(16, '\0'));
    for (size_t t = 0; t < wrong.tracks.size(); ++t) EXPECT_NE(wrong.tracks[t].samples, plain.tracks[t].samples);
    for (size_t t = 0; t < e.tracks.size(); ++t) {
      const oracle::CencTrack& track = e.tracks[t];
      const bool video = plain.tracks[t].entry_type == Type("avc1");
      EXPECT_EQ(track.entry_type, Type(video ? "encv" : "enca"));
      EXPECT_EQ(track.original_format, plain.tracks[t].entry_type);
      EXPECT_EQ(track.scheme_type, Type("cenc"));
      EXPECT_EQ(track.scheme_version, 0x10000u);
      EXPECT_EQ(track.default_is_encrypted, 1u);
      EXPECT_EQ(track.iv_size, c.iv_size == 0 ? 16 : c.iv_size);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(track.kid), 16), Bytes(kKid));
      EXPECT_EQ(track.samples, plain.tracks[t].samples);
      EXPECT_EQ(std::set<std::string>(track.ivs.begin(), track.ivs.end()).size(), track.ivs.size());
      EXPECT_NE(track.samples, std::vector<std::string>()) << "no samples";
    }
  }
}

// Video presentation times as ffprobe reads them.
std::vector<std::string> VideoTimes(const std::string& file) {
  std::string out;
  oracle::RunCommand("ffprobe -v error -select_streams v -show_entries packet=pts,dts -of csv=p=0 " +
                         oracle::ShellQuote(file),
                     &out, nullptr);
  std::vector<std::string> times;
  for (const std::string& line : oracle::Lines(out)) {
    if (!line.empty()) times.push_back(line.substr(0, line.find(',', line.find(',') + 1)));
  }
  return times;
}

// Encrypted output is DECE CFF (compatibility 9): every video fragment has a trick-play box
// with an entry per sample right after its run, and every composition offset, so reordered
// pictures are presented as in the clear file.
// The video's picture types ("I", "P", "B") in decode order: by the position of each picture's
// sample, which grows with decode order within a track.
std::vector<std::string> DecodeOrderPictureTypes(const std::string& file) {
  std::string out;
  oracle::RunCommand("ffprobe -v error -select_streams v -show_entries frame=pkt_pos,pict_type -of csv=p=0 " +
                         oracle::ShellQuote(file),
                     &out, nullptr);
  std::vector<std::pair<long long, std::string>> frames;
  for (const std::string& line : oracle::Lines(out)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    frames.emplace_back(std::stoll(line.substr(0, comma)), line.substr(comma + 1, 1));
  }
  std::sort(frames.begin(), frames.end());
  std::vector<std::string> types;
  for (const auto& frame : frames) types.push_back(frame.second);
  return types;
}

TEST(CencMux, VideoFragmentsCarryTrickPlayAndTheirCompositionOffsets) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  // A fixed IV: the same ciphertext, and so the same probe, in every run.
  ASSERT_TRUE(oracle::WriteFile(dir.File("k.txt"),
                                std::string("kid=") + kKid + "\nkey=" + kKeyHex + "\niv=f0f1f2f3f4f5f6f7\n"));
  const std::string encrypted = dir.File("e.mp4"), clear = dir.File("c.mp4");
  const std::string inputs = Inputs({"h264_bframes.264", "aac_lc.adts"});
  ASSERT_EQ(RunHost("--cenc " + oracle::ShellQuote(dir.File("k.txt")) + decetest::HostOption() + "-o " +
                    oracle::ShellQuote(encrypted) + inputs),
            0);
  ASSERT_EQ(RunHost("-o " + oracle::ShellQuote(clear) + inputs), 0);
  std::string warnings;
  oracle::RunCommand("ffprobe -v warning " + oracle::ShellQuote(encrypted), nullptr, &warnings);
  for (const std::string& line : oracle::Lines(warnings)) EXPECT_NE(line.rfind("[mov,", 0), 0u) << line;

  // The picture types in decode order, as the decoder sees them in the clear file.
  const std::vector<std::string> types = DecodeOrderPictureTypes(clear);
  // Each track fragment: its children, and its run and trick-play box read with the library's
  // boxes (the walk of clear files cannot read a 'senc' without its track's IV size).
  const std::string bytes = oracle::ReadFile(encrypted);
  boxtest::Tree tree;
  size_t video_samples = 0;
  for (const enginetest::Box& moof : enginetest::WalkBoxes(bytes, 0, bytes.size())) {
    if (moof.type != "moof") continue;
    enginetest::Box traf;
    ASSERT_TRUE(enginetest::FindBox(bytes, moof.offset + moof.header, moof.offset + moof.size, "traf", &traf));
    std::string children;
    mp4box::CTrackFragmentRunAtom run(&tree.context);
    mp4box::CTrickPlayBox trick(&tree.context);
    for (const enginetest::Box& child : enginetest::WalkBoxes(bytes, traf.offset + traf.header, traf.offset + traf.size)) {
      children += (children.empty() ? "" : " ") + child.type;
      const std::vector<uint8_t> box(bytes.begin() + child.offset, bytes.begin() + child.offset + child.size);
      if (child.type == "trun") {
        ASSERT_EQ(boxtest::ReadBox(box, run), 0);
      }
      if (child.type == "trik") {
        ASSERT_EQ(boxtest::ReadBox(box, trick), 0);
      }
    }
    const bool video = enginetest::ReadBe(bytes, traf.offset + traf.header + 12, 4) == 1;  // the 'tfhd' track
    SCOPED_TRACE(children);
    if (!video) {
      EXPECT_EQ(children, "tfhd tfdt trun senc saiz saio");
      continue;
    }
    EXPECT_EQ(children, "tfhd tfdt trun trik senc saiz saio");
    EXPECT_NE(run.GetFlags() & 0x800, 0u);
    ASSERT_EQ(trick.GetEntries().size(), run.GetEntries().size());
    for (size_t k = 0; k < run.GetEntries().size(); ++k) {
      const size_t picture = video_samples + k;
      ASSERT_LT(picture, types.size());
      const uint8_t expected = run.GetEntries()[k].flags == 0x02000000u ? 0x40 : types[picture] == "I" ? 0x80 : 0xC0;
      EXPECT_EQ(trick.GetEntries()[k], expected) << "sample " << k << ", picture type " << types[picture];
    }
    video_samples += run.GetEntries().size();
  }
  EXPECT_EQ(video_samples, 75u);
  const std::vector<std::string> times = VideoTimes(encrypted);
  EXPECT_EQ(times.size(), 75u);
  EXPECT_EQ(times, VideoTimes(clear));
}

// With one pair per slice the entries outgrow what 'saiz' can give: the run fails, never
// truncating an entry.
TEST(CencMux, EncryptionEntriesBeyond255BytesFailTheRun) {
  oracle::TempDir dir;
  ASSERT_TRUE(oracle::WriteFile(dir.File("k.txt"), std::string("kid=") + kKid + "\nkey=" + kKeyHex + "\n"));
  std::string err;
  const int status = oracle::RunCommand(oracle::ShellQuote(Host()) + " -q --cenc " +
                                            oracle::ShellQuote(dir.File("k.txt")) + decetest::HostOption() + "-o " +
                                            oracle::ShellQuote(dir.File("e.mp4")) + Inputs({"cenc_slices.h264"}),
                                        nullptr, &err);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("M473:Sample 1 of a fragment of track 1 has 324 bytes of encryption data"), std::string::npos)
      << err;
  EXPECT_EQ(oracle::ReadFile(dir.File("e.mp4")), "");
}

}  // namespace
