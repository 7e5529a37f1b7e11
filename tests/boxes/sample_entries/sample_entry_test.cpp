// Sample descriptions built from stream-information records (ISO/IEC 14496-12 §12.1.3,
// §12.2.3; QuickTime sound descriptions) and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "boxes/movie/free_space_atom.h"
#include "boxes/sample_entries/sample_description_atom.h"
#include "boxes/sample_entries/sample_entry_builder.h"
#include "entries_support.h"
#include "support/alloc_fail.h"

namespace {

using entriestest::Bytes;
using entriestest::FromHex;
using entriestest::Hex;
using entriestest::Record;
using mp4box::CMP4SampleDescriptionAtom;
using mp4box::FourCC;
using mp4box::SampleEntryRecord;

// SPS and PPS of 640x360 (cropped from 368 lines), 25 fps.
Bytes Sets640x360() {
  entriestest::Sps s;
  s.profile = 100;
  // 40 macroblocks of 16 pixels make 640 columns, and 23 rows make 368 lines. The crop of 4 counts
  // pairs of lines, so 8 lines go and 360 remain.
  s.widthMbs = 40;
  s.heightMapUnits = 23;
  s.crop[3] = 4;
  s.vui = true;
  s.timing = true;
  // H.264 counts two ticks to a frame, so the rate is 50 / (2 * 1) = 25 frames a second.
  s.unitsInTick = 1;
  s.timeScale = 50;
  return spltest::Concat({entriestest::SpsNal(s), entriestest::PpsNal(0, 0)});
}

// What one build gave, copied out so that it outlives the description. After a failure the box is
// empty and the entry zeroed, so a test has to assert the status before it indexes into the bytes.
struct Built {
  int32_t status = 0;
  Bytes box;  // the whole stsd
  SampleEntryRecord entry{};
  uint32_t entryCount = 0;
};

// Builds a description from `record` under `tree` and writes it.
Built Build(entriestest::TestTree& tree, const mp4_stream_info& record) {
  Built out;
  CMP4SampleDescriptionAtom stsd(&tree.context);
  out.status = mp4box::BuildSampleEntry(stsd, record);
  if (out.status < 0) return out;
  // The box is written before the entry is copied, so the size the tests compare with the bytes is
  // the one that holds after writing.
  out.box = entriestest::WriteBox(stsd);
  out.entryCount = stsd.GetEntryCount();
  // Entries are numbered from 1. The record is copied by value because the description is
  // destroyed on return.
  if (stsd.GetEntry(1) != nullptr) out.entry = *stsd.GetEntry(1);
  return out;
}

// The entry's bytes after its 16-byte header, as hex.
std::string EntryFields(const Built& b, size_t n) { return Hex(b.box.data() + 16 + 16, n); }

// Builds one H.264 record with bIsForiPod off and on. The fixed fields must come out the same; the
// difference is a uuid box after avcC.
TEST(SampleEntry, AvcVisualEntry) {
  const Bytes sets = Sets640x360();
  for (uint32_t ipod : {0u, 1u}) {
    entriestest::TestTree tree;
    tree.settings.bIsForiPod = ipod;
    mp4_stream_info record = Record("h264", 25.0, &sets);
    record.handler = FourCC("vide");
    const Built b = Build(tree, record);
    ASSERT_EQ(0, b.status);
    ASSERT_EQ(1u, b.entryCount);
    // The box header, version and flags, and entry count take 16 bytes, so the entry's size stands
    // at 16 and its type at 20. 61766331 is 'avc1'.
    EXPECT_EQ("61766331", Hex(b.box.data() + 16 + 4, 4));
    // After 16 zero bytes come 0280 by 0168, which is 640 by 360, the two resolutions of 72 in
    // 16.16, 4 reserved bytes and a frame count of 1. The compressor name fills 32 bytes: the
    // length 0A, 10 characters and 21 zeros (42 hex digits). Depth 0018 and FFFF complete the 70.
    EXPECT_EQ("0000000000000000000000000000000002800168004800000048000000000000" "0001" "0A" +
                  Hex(reinterpret_cast<const uint8_t*>("AVC Coding"), 10) + std::string(42, '0') + "0018FFFF",
              EntryFields(b, 70));
    // The video timescale is a thousand times the frame rate: 25 * 1000.
    EXPECT_EQ(25000u, b.entry.timescale);
    // The entry's size covers its configuration boxes too, so it is the whole box less the 16
    // bytes ahead of the entry.
    EXPECT_EQ(b.box.size() - 16, b.entry.size);
    // 86 is the 16-byte entry header plus the 70 bytes of visual fields checked above; the first
    // child box starts there.
    const size_t avcC = 16 + 86;
    EXPECT_EQ("61766343", Hex(b.box.data() + avcC + 4, 4));
    if (ipod) {
      // The uuid box is 0x1C = 28 bytes: 8 of header, 16 of extended type and a 4-byte payload. It
      // must be the last thing in the entry.
      EXPECT_EQ("0000001C75756964" "6B6840F25F244FC5BA39A51BCF0323F3" "00000001", Hex(b.box.data() + b.box.size() - 28, 28));
    } else {
      // The box size is big-endian. Added to the start of avcC it must land on the end of the
      // description, which proves that no box follows.
      const uint32_t avcCSize = b.box[avcC] << 24 | b.box[avcC + 1] << 16 | b.box[avcC + 2] << 8 | b.box[avcC + 3];
      EXPECT_EQ(b.box.size(), avcC + avcCSize);
    }
  }
}

// The record's rate is 0, so rate and channels must come from the AudioSpecificConfig. 1190 is
// binary 00010 0011 0010 and padding: object type 2, rate index 3 (48000 Hz), 2 channels. Channel
// configuration 7, in 11B8, stands for 8 channels. 96000 does not fit the 16-bit integer part of
// the rate field, which is then 0, while the timescale still holds the full rate.
TEST(SampleEntry, AacSoundEntries) {
  struct Row {
    const char* asc;
    uint16_t channels;
    const char* rateField;
    uint32_t timescale;
  } rows[] = {{"1190", 2, "BB800000", 48000}, {"1388", 1, "56220000", 22050},
              {"1010", 2, "00000000", 96000}, {"11B8", 8, "BB800000", 48000}};
  for (const Row& row : rows) {
    entriestest::TestTree tree;
    const Bytes asc = FromHex(row.asc);
    const Built b = Build(tree, Record("aac ", 0, &asc));
    ASSERT_EQ(0, b.status) << row.asc;
    EXPECT_EQ("6D703461", Hex(b.box.data() + 20, 4));
    // version 0, revision, vendor, channels, sample size 16, compression 0, packet 0, rate.
    char expected[64];
    std::snprintf(expected, sizeof(expected), "0000000000000000" "00%02X" "0010" "00000000" "%s", row.channels,
                  row.rateField);
    EXPECT_EQ(expected, EntryFields(b, 20)) << row.asc;
    EXPECT_EQ(row.timescale, b.entry.timescale) << row.asc;
    EXPECT_EQ(b.box.size() - 16, b.entry.size);
    // The esds box follows 16 bytes of entry header and 20 of version 0 sound fields, and its type
    // stands 4 bytes into it.
    EXPECT_EQ("65736473", Hex(b.box.data() + 16 + 36 + 4, 4));
  }
}

// PCM entries carry their layout in the sound fields. In version 1 the four values after the rate
// are 1 sample per packet, 2 bytes per packet, 4 bytes per frame and 2 bytes per sample for 16-bit
// stereo. In version 2 the structure size 0x48 = 72 is the 16-byte header plus 56 bytes of fields,
// and 40F7700000000000 is 96000 as a double.
TEST(SampleEntry, PcmSoundEntries) {
  struct Row {
    const char* codec;
    double rate;
    uint32_t bits;
    uint32_t sonyPcm;
    const char* type;
    const char* fields;
    uint32_t entrySize;
  } rows[] = {
      {"sowt", 48000, 16, 0, "736F7774", "00010000000000000002001000000000BB800000" "00000001000000020000000400000002", 36},
      // A rate above 65535 Hz does not fit the 16.16 field: version 2 carries it as a double.
      {"sowt", 96000, 24, 0, "736F7774", "000200000000000000030010FFFE000000010000" "00000048" "40F7700000000000" "00000002", 56},
      {"sowt", 48000, 16, 1, "74776F73", "00010000000000000002001000000000BB800000" "00000001000000020000000400000002", 36},
      {"twos", 48000, 16, 0, "74776F73", "00010000000000000002001000000000BB800000" "00000001000000020000000400000002", 36},
  };
  for (const Row& row : rows) {
    entriestest::TestTree tree;
    // With this setting a 'sowt' record is written under the type 'twos' (74776F73), with the same
    // bytes as the 'twos' row.
    tree.settings.bIsSonyPcm = row.sonyPcm;
    mp4_stream_info record = Record(row.codec, row.rate);
    record.channels = 2;
    record.sample_size = row.bits;
    const Built b = Build(tree, record);
    ASSERT_EQ(0, b.status) << row.codec;
    EXPECT_EQ(row.type, Hex(b.box.data() + 20, 4));
    // 36 bytes cover all the version 1 fields but only the first part of the 56 in version 2; the
    // size check below accounts for the rest.
    EXPECT_EQ(row.fields, EntryFields(b, 36)) << row.codec << row.bits;
    EXPECT_EQ(16u + 16 + row.entrySize, b.box.size()) << "no esds";
    EXPECT_EQ(static_cast<uint32_t>(row.rate), b.entry.timescale);
  }
  // A PCM rate from the sample period in 100-ns units; the timescale is the rate in Hz even
  // where it matches a video frame rate.
  entriestest::TestTree tree;
  mp4_stream_info record = Record("sowt", 0);
  // The record's rate is 0 here, so the period decides: about 226.76 units of 100 ns per sample,
  // and 10000000 / 226.76 gives back 44100.
  record.frame_period = 10000000.0 / 44100;
  EXPECT_EQ(44100u, Build(tree, record).entry.timescale);
  EXPECT_EQ(3000u, Build(tree, Record("sowt", 3000)).entry.timescale);
}

// With bIsQuickTimeFormat set, compressed sound gets a version 1 entry: the 20 common bytes, with
// compression id FFFE, and 16 more that begin with 0x400 = 1024 samples per packet. The config
// 1188 says 1 channel and is followed. The record gives no channel count, so where the config has
// 0, or there is no config, 2 is written.
TEST(SampleEntry, QuickTimeVersionOneForCompressedSound) {
  struct Row {
    const char* codec;
    const char* asc;
    uint8_t recordChannels;
    const char* tail;  // channels ... bytes per sample
  } rows[] = {
      {"aac ", "1190", 0, "00020010FFFE0000BB800000" "00000400000000010000000200000002"},
      {"aac ", "1188", 0, "00010010FFFE0000BB800000" "00000400000000020000000200000002"},
      {"aac ", "1180", 0, "00020010FFFE0000BB800000" "00000400000000010000000200000002"},  // configuration 0
      {"mp3 ", "", 0, "00020010FFFE0000BB800000" "00000400000000010000000200000002"},
  };
  for (const Row& row : rows) {
    entriestest::TestTree tree;
    tree.settings.bIsQuickTimeFormat = 1;
    tree.settings.timecodeStart = 3600;
    const Bytes asc = FromHex(row.asc);
    mp4_stream_info record = Record(row.codec, 48000, asc.empty() ? nullptr : &asc);
    record.channels = row.recordChannels;
    const Built b = Build(tree, record);
    ASSERT_EQ(0, b.status) << row.codec << row.asc;
    EXPECT_EQ(std::string("00010000") + "00000000" + row.tail, EntryFields(b, 36)) << row.codec << row.asc;
  }
}

// One record filled for video, sound and timecode alike is built under several codecs, so the
// codec alone picks the entry type and the fields used. 6D703476 is 'mp4v', 6D703461 'mp4a' and
// 6D703473 'mp4s'; the last has no fields between its header and esds.
TEST(SampleEntry, OtherKinds) {
  struct Row {
    const char* codec;
    const char* type;
    size_t fieldBytes;
    const char* configType;  // "" for none
  } rows[] = {
      {"mp4 ", "6D703476", 70, "esds"}, {"mpg2", "6D703476", 70, "esds"}, {"mp3 ", "6D703461", 20, "esds"},
      {"odsm", "6D703473", 0, "esds"},  {"sdsm", "6D703473", 0, "esds"},  {"bifs", "6D703473", 0, "esds"},
      {"tmcd", "746D6364", 20, ""},
  };
  for (const Row& row : rows) {
    entriestest::TestTree tree;
    mp4_stream_info record = Record(row.codec, 25);
    record.width = 320;
    record.height = 240;
    record.channels = 2;
    record.timecode_flags = 1;
    record.timecode_frame_duration = 1000;
    record.timecode_fps = 25;
    const Built b = Build(tree, record);
    ASSERT_EQ(0, b.status) << row.codec;
    EXPECT_EQ(row.type, Hex(b.box.data() + 20, 4)) << row.codec;
    if (*row.configType != 0) {
      // 32 bytes lead up to the fields and the configuration box follows them, with its type after
      // its 4-byte size.
      EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(row.configType), 4), Hex(b.box.data() + 32 + row.fieldBytes + 4, 4))
          << row.codec;
    } else {
      EXPECT_EQ(32 + row.fieldBytes, b.box.size());
    }
    EXPECT_EQ(b.box.size() - 16, b.entry.size) << row.codec;
  }
  entriestest::TestTree tree;
  mp4_stream_info tmcd = Record("tmcd", 25);
  tmcd.timecode_flags = 1;
  tmcd.timecode_frame_duration = 1000;
  tmcd.timecode_fps = 25;
  // The values are a reserved word, flags 1, timescale 0x61A8 = 25000, frame duration 0x3E8 =
  // 1000, and 0x19 = 25 frames in a single byte. They agree with each other: 25 frames of 1000
  // units make one second of 25000.
  EXPECT_EQ("00000000" "00000001" "000061A8" "000003E8" "19000000", EntryFields(Build(tree, tmcd), 20));
  // The picture size comes from the layer header, whatever the record says.
  const Bytes vol = FromHex("000001B001 000001B589130000 0100000001 2000C48D8800CD0A041E1443");
  mp4_stream_info mp4v = Record("mp4 ", 25, &vol);
  mp4v.width = 640;
  mp4v.height = 480;
  // Two hex digits make a byte, so position 32 skips the 16 bytes ahead of the width. 0140 by 00F0
  // is 320 by 240, not the record's 640 by 480.
  EXPECT_EQ("014000F0", EntryFields(Build(tree, mp4v), 20).substr(32, 8));
}

// An 'stpp' entry ends in three NUL-terminated strings: namespace, schema location and auxiliary
// MIME types. Kinds 1 and 2 name image/png in the third, and kind 3 leaves it empty. A null or
// empty name falls back to the TTML namespace, and a null text to an empty string. The expected
// lengths are given as numbers because the strings contain NULs.
TEST(SampleEntry, XmlSubtitleEntries) {
  struct Row {
    uint32_t kind;
    const char* name;
    const char* text;
    std::string tail;
  } rows[] = {
      {1, "urn:a", "s.xsd", Hex(reinterpret_cast<const uint8_t*>("urn:a\0s.xsd\0image/png\0"), 22)},
      {2, "urn:a", "s.xsd", Hex(reinterpret_cast<const uint8_t*>("urn:a\0s.xsd\0image/png\0"), 22)},
      {3, "urn:a", "s.xsd", Hex(reinterpret_cast<const uint8_t*>("urn:a\0s.xsd\0\0"), 13)},
      {3, nullptr, nullptr, Hex(reinterpret_cast<const uint8_t*>("http://www.w3.org/ns/ttml\0\0\0"), 28)},
      {3, "", "s.xsd", Hex(reinterpret_cast<const uint8_t*>("http://www.w3.org/ns/ttml\0s.xsd\0\0"), 33)},
  };
  for (const Row& row : rows) {
    entriestest::TestTree tree;
    mp4_stream_info record = Record("subt", 0);
    record.variant = row.kind;
    record.name = row.name;
    record.text = row.text;
    const Built b = Build(tree, record);
    ASSERT_EQ(0, b.status);
    EXPECT_EQ("73747070", Hex(b.box.data() + 20, 4));
    // The comparison runs from the end of the entry header to the end of the box, so a missing
    // terminator or an extra byte fails too.
    EXPECT_EQ(row.tail, Hex(b.box.data() + 32, b.box.size() - 32)) << row.kind;
  }
}

// A build that fails must leave the description as it was, entry and configuration boxes included.
// The bytes written after the first good build are the reference for every refusal that follows.
TEST(SampleEntry, FailuresKeepTheDescription) {
  entriestest::TestTree tree;
  CMP4SampleDescriptionAtom stsd(&tree.context);
  const Bytes asc = FromHex("1190");
  ASSERT_EQ(0, mp4box::BuildSampleEntry(stsd, Record("aac ", 0, &asc)));
  const Bytes first = entriestest::WriteBox(stsd);
  for (const char* codec : {"xyz1"}) {
    EXPECT_EQ(-25, mp4box::BuildSampleEntry(stsd, Record(codec, 25))) << codec;
  }
  // Entries whose configuration box has nothing to be made of.
  EXPECT_EQ(-28, mp4box::BuildSampleEntry(stsd, Record("ac-3", 25)));
  EXPECT_EQ(-29, mp4box::BuildSampleEntry(stsd, Record("h263", 25)));
  EXPECT_EQ(-29, mp4box::BuildSampleEntry(stsd, Record("amr ", 25)));
  mp4_stream_info nan = Record("sowt", 0);
  nan.frame_period = -0.0;
  // A period of minus zero supplies no rate, and 1e300 is far beyond what an entry or a timescale
  // can express, so the build is refused with -28.
  nan.rate = 1e300;
  EXPECT_EQ(-28, mp4box::BuildSampleEntry(stsd, nan));
  mp4_stream_info fps = Record("tmcd", 25);
  // The frame count is one byte in the timecode entry, so 255 is the largest that fits and 256
  // must be refused rather than cut to 0.
  fps.timecode_fps = 256;
  EXPECT_EQ(-28, mp4box::BuildSampleEntry(stsd, fps));
  EXPECT_EQ(Hex(first), Hex(entriestest::WriteBox(stsd)));

  // A subtitle entry keeps its texts when a rebuild fails.
  CMP4SampleDescriptionAtom subtitles(&tree.context);
  mp4_stream_info xml = Record("subt", 0);
  xml.name = "urn:a";
  ASSERT_EQ(0, mp4box::BuildSampleEntry(subtitles, xml));
  const Bytes built = entriestest::WriteBox(subtitles);
  // The new name differs from the first in text and length, so a text replaced before the failure
  // would show in the bytes.
  xml.name = "urn:longer";
  xml.rate = std::nan("");
  EXPECT_EQ(-28, mp4box::BuildSampleEntry(subtitles, xml));
  EXPECT_EQ(Hex(built), Hex(entriestest::WriteBox(subtitles)));
  // A second build replaces the first.
  ASSERT_EQ(0, mp4box::BuildSampleEntry(stsd, Record("aac ", 0, &asc)));
  EXPECT_EQ(1u, stsd.GetEntryCount());
  EXPECT_EQ(Hex(first), Hex(entriestest::WriteBox(stsd)));
  // Numbers outside 1 to the entry count, here 0 and 2, give null.
  EXPECT_EQ(nullptr, stsd.GetEntry(0));
  EXPECT_EQ(nullptr, stsd.GetEntry(2));

  const Bytes sets = Sets640x360();
  // Makes a later allocation fail in each round until a build completes without reaching the
  // failing one. Each round before that must report -29 and leave no entry behind. The limit of
  // 200 only bounds the loop.
  for (uint64_t k = 1; k < 200; ++k) {
    // The target is constructed before the failure is armed, so the failure falls in the build and
    // not in the setup.
    CMP4SampleDescriptionAtom target(&tree.context);
    testsupport::ScopedAllocationFailure fail(k);
    const int32_t status = mp4box::BuildSampleEntry(target, Record("h264", 25, &sets));
    if (!testsupport::AllocationFailureHit()) {
      EXPECT_EQ(0, status);
      break;
    }
    EXPECT_EQ(-29, status) << k;
    EXPECT_EQ(0u, target.GetEntryCount()) << k;
  }
}

// Child boxes are written by role and not in the order they were set: protection scheme, then
// esds, then the trailing box, although the trailing box is attached first here.
TEST(SampleEntry, BoxOrderAndLateTrailingBox) {
  entriestest::TestTree tree;
  CMP4SampleDescriptionAtom stsd(&tree.context);
  const Bytes asc = FromHex("1190");
  ASSERT_EQ(0, mp4box::BuildSampleEntry(stsd, Record("aac ", 0, &asc)));
  // An empty free-space box under another type is enough to show position; it is 8 bytes long,
  // which is why esds is looked for 8 bytes further on.
  auto sinf = std::make_unique<mp4box::CMP4FreeSpaceAtom>(&tree.context);
  sinf->SetType(FourCC("sinf"));
  auto trailing = std::make_unique<mp4box::CMP4FreeSpaceAtom>(&tree.context);
  // 4 bytes of data and the 8-byte header give the size 0000000C checked at the end of the box.
  trailing->SetDataSize(4, false);
  stsd.SetTrailingBox(std::move(trailing));
  stsd.SetProtectionScheme(std::move(sinf));
  const Bytes box = entriestest::WriteBox(stsd);
  // Both boxes were added after the build, so the entry's size must have grown with them by the
  // time the box is written.
  EXPECT_EQ(box.size() - 16, stsd.GetEntry(1)->size);
  EXPECT_EQ("73696E66", Hex(box.data() + 16 + 36 + 4, 4));
  EXPECT_EQ("65736473", Hex(box.data() + 16 + 36 + 8 + 4, 4));
  EXPECT_EQ("0000000C66726565", Hex(box.data() + box.size() - 12, 8));

  // Sony PCM writes no esds for sound.
  tree.settings.bIsSonyPcm = 1;
  const Bytes sony = entriestest::WriteBox(stsd);
  // The setting takes effect on writing, even for an entry built before it was changed. The 48
  // bytes that go are the whole esds box; sinf and the trailing box stay.
  EXPECT_EQ(box.size() - 48, sony.size());
}

// Builds each kind of entry, reads the bytes into a fresh description, and compares the fields and
// the bytes written again. ReadBox takes the payload first; ReadEntries then parses it by the
// handler type, since an entry's layout depends on the kind of track. The AAC row runs at 96000
// Hz, where the entry's rate field is 0, so the rate can only come back from the config.
TEST(SampleEntry, ReadEntriesGivesTheBuiltFields) {
  entriestest::TestTree tree;
  const Bytes sets = Sets640x360();
  const Bytes asc = FromHex("1010");
  mp4_stream_info pcm = Record("sowt", 48000);
  pcm.channels = 2;
  pcm.sample_size = 24;
  mp4_stream_info mp4v = Record("mp4 ", 25);
  mp4v.width = 352;
  mp4v.height = 288;
  mp4_stream_info tmcd = Record("tmcd", 30);
  tmcd.timecode_flags = 1;
  tmcd.timecode_frame_duration = 1001;
  tmcd.timecode_fps = 30;
  mp4_stream_info xml = Record("subt", 0);
  xml.variant = 1;
  xml.name = "urn:a";
  struct Row {
    mp4_stream_info record;
    uint32_t handler;
    bool rateRead;  // the entry or its configuration box carries the rate
  } rows[] = {{Record("h264", 25, &sets), FourCC("vide"), true}, {Record("aac ", 0, &asc), FourCC("soun"), true},
              {pcm, FourCC("soun"), true},   {mp4v, FourCC("vide"), false},
              {tmcd, FourCC("tmcd"), false}, {xml, FourCC("subt"), false}};
  for (const Row& row : rows) {
    const Built b = Build(tree, row.record);
    ASSERT_EQ(0, b.status);
    CMP4SampleDescriptionAtom read(&tree.context);
    ASSERT_EQ(0, entriestest::ReadBox(b.box, read));
    ASSERT_EQ(0, read.ReadEntries(row.handler));
    ASSERT_EQ(1u, read.GetEntryCount());
    const SampleEntryRecord& e = *read.GetEntry(1);
    const std::string codec(reinterpret_cast<const char*>(&row.record.codec), 4);
    EXPECT_EQ(b.entry.type, e.type) << codec;
    EXPECT_EQ(b.entry.size, e.size) << codec;
    EXPECT_EQ(b.entry.width, e.width) << codec;
    EXPECT_EQ(b.entry.height, e.height) << codec;
    EXPECT_EQ(b.entry.channelCount, e.channelCount) << codec;
    EXPECT_EQ(b.entry.sampleSize, e.sampleSize) << codec;
    if (row.rateRead) {
      EXPECT_EQ(b.entry.rate, e.rate) << codec;
    }
    EXPECT_EQ(b.entry.timecodeFlags, e.timecodeFlags) << codec;
    EXPECT_EQ(b.entry.frameDuration, e.frameDuration) << codec;
    EXPECT_EQ(b.entry.numberOfFrames, e.numberOfFrames) << codec;
    EXPECT_EQ(Hex(b.box), Hex(entriestest::WriteBox(read))) << codec;
  }
  // QuickTime sound version 2 at 96 kHz, then an 'sawb' entry that is dropped.
  const Bytes v2 = FromHex(
      "00000000 00000002"
      "00000048 6C70636D 000000000000 0001  0002 0000 00000000 0003 0010 FFFE 0000 00010000"
      "00000048 40F7700000000000 00000002 7F000000 00000018 0000000C 00000006 00000001"
      "00000024 73617762 000000000000 0001  0000 0000 00000000 0001 0010 0000 0000 3E800000");
  Bytes stsd = FromHex("00000000 73747364");
  stsd.insert(stsd.end(), v2.begin(), v2.end());
  // The box is 8 + 8 + 72 + 36 = 124 bytes, so its size fits in the lowest byte of the size field.
  stsd[3] = static_cast<uint8_t>(stsd.size());
  CMP4SampleDescriptionAtom read(&tree.context);
  ASSERT_EQ(0, entriestest::ReadBox(stsd, read));
  ASSERT_EQ(0, read.ReadEntries(FourCC("soun")));
  ASSERT_EQ(1u, read.GetEntryCount());
  // The fixed fields hold other values here: 3 channels, 16 bits and a rate of 1. The results must
  // come from the version 2 extension, with its double for the rate, 2 channels and 0x18 = 24
  // bits.
  EXPECT_EQ(96000.0f, read.GetEntry(1)->rate);
  EXPECT_EQ(2u, read.GetEntry(1)->channelCount);
  EXPECT_EQ(24u, read.GetEntry(1)->sampleSize);
  // The handler given must suit the entries: the same bytes read as an 'odsm' track are refused.
  EXPECT_EQ(-26, read.ReadEntries(FourCC("odsm")));
  // Entries shorter than their fixed fields, and a failure after a good entry: no entry and no
  // configuration box of the failed read is kept.
  struct Bad {
    const char* name;
    uint32_t handler;
    uint32_t count;
    const char* entries;  // after the entry count
    int32_t status;
  } bad[] = {
      {"short sound entry", FourCC("soun"), 1, "00000020 6D703461 000000000000 0001 0000 0000 00000000 0002 0010 0000 0000",
       -25},
      {"short timecode entry", FourCC("tmcd"), 1, "00000014 746D6364 000000000000 0001 00000000", -26},
      {"subtitle text without NUL", FourCC("subt"), 1, "00000014 73747070 000000000000 0001 41424344", -25},
      {"good entry, then one past the payload", FourCC("soun"), 2,
       "00000054 6D703461 000000000000 0001 0000 0000 00000000 0002 0010 0000 0000 BB800000"
       "00000030 65736473 00000000 03 8080801F 0000 00 04 80808014 40 15 000600 0001F400 0001F400 05 80808002 1190"
       "060102"
       "00000040 6D703461",
       -25},
  };
  for (const Bad& row : bad) {
    const Bytes entries = FromHex(row.entries);
    Bytes box = FromHex("00000000 73747364 00000000 00000000");
    // The entry count is a big-endian word at offset 12, so its low byte is at 15.
    box[15] = static_cast<uint8_t>(row.count);
    box.insert(box.end(), entries.begin(), entries.end());
    box[3] = static_cast<uint8_t>(box.size());
    CMP4SampleDescriptionAtom description(&tree.context);
    ASSERT_EQ(0, entriestest::ReadBox(box, description)) << row.name;
    EXPECT_EQ(row.status, description.ReadEntries(row.handler)) << row.name;
    EXPECT_EQ(0u, description.GetEntryCount()) << row.name;
    // In the last row the first entry's esds had been complete, so it must be dropped again when
    // the second entry fails.
    EXPECT_EQ(nullptr, description.GetEsds()) << row.name;
    // The payload is still written back unchanged after a failed read, so a description that can't
    // be parsed isn't lost.
    EXPECT_EQ(Hex(box), Hex(entriestest::WriteBox(description))) << row.name;
  }

  // Every truncation of the payload gives a status and no over-read.
  for (size_t keep = 12; keep < stsd.size(); ++keep) {
    Bytes cut(stsd.begin(), stsd.begin() + keep);
    // The size is set to the shortened length, so ReadBox accepts the box and the refusal has to
    // come from ReadEntries. The cuts run from a missing entry count up to one byte short of the
    // second entry's end.
    cut[3] = static_cast<uint8_t>(keep);
    CMP4SampleDescriptionAtom partial(&tree.context);
    ASSERT_EQ(0, entriestest::ReadBox(cut, partial));
    EXPECT_LT(partial.ReadEntries(FourCC("soun")), 0) << keep;
  }
}

// Settings reach the atoms through each tree's context. Two threads with opposite bIsForiPod
// values must each get the bytes that a run on its own gives.
TEST(SampleEntry, ThreadsWithDifferentSettingsGetTheirOwnBytes) {
  const Bytes sets = Sets640x360();
  auto run = [&](uint32_t ipod) {
    entriestest::TestTree tree;
    tree.settings.bIsForiPod = ipod;
    return Build(tree, Record("h264", 25, &sets)).box;
  };
  const Bytes soloPlain = run(0), soloIpod = run(1);
  // If both settings gave the same bytes, a mix-up between the threads would go unnoticed, so they
  // must differ first.
  ASSERT_NE(soloPlain.size(), soloIpod.size());
  Bytes plain, ipod;
  std::thread a([&] {
    // Each thread writes only its own result and both are joined before the results are read, so
    // no lock is needed. The shared parameter sets are only read.
    for (int i = 0; i < 50; ++i) plain = run(0);
  });
  std::thread b([&] {
    for (int i = 0; i < 50; ++i) ipod = run(1);
  });
  a.join();
  b.join();
  EXPECT_EQ(Hex(soloPlain), Hex(plain));
  EXPECT_EQ(Hex(soloIpod), Hex(ipod));
}

}  // namespace
