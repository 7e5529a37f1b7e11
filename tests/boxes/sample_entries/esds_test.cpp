// The 'esds' box against ISO/IEC 14496-1 §7.2.6 and the AudioSpecificConfig reader against
// ISO/IEC 14496-3 §1.6.2.1.
#include <gtest/gtest.h>

#include "boxes/sample_entries/audio_config_reader.h"
#include "boxes/sample_entries/es_descriptor_atom.h"
#include "entries_support.h"
#include "support/alloc_fail.h"

namespace {

using entriestest::Bytes;
using entriestest::FromHex;
using entriestest::Hex;
using mp4box::BuildESDFromHeader;
using mp4box::CMP4ESDAtom;
using mp4box::FourCC;

// Each configuration is read as bits: 5 of object type, 4 of frequency index, 4 of channel
// configuration. 1190 is 00010 0011 0010, so type 2, index 3 (48000) and 2 channels. Index 15
// means an explicit 24-bit rate follows, which in 1780560C10 is 0xAC18, or 44056. Channel
// configuration 7 stands for 8 channels, and 0 is reported as 2. Reserved indexes 13 and 14 (1690,
// 1710), channel configuration 8 (1240) and data that ends inside a field (11, 1780) must give
// -25.
TEST(AudioSpecificConfig, Table) {
  struct Row {
    const char* hex;
    int32_t status;
    uint32_t rate, channels, objectType;
  } rows[] = {
      {"1190", 0, 48000, 2, 2},     {"1388", 0, 22050, 1, 2},     {"1010", 0, 96000, 2, 2},
      {"11B8", 0, 48000, 8, 2},     {"1610", 0, 7350, 2, 2},      {"1780560C10", 0, 44056, 2, 2},
      {"1690", -25, 0, 0, 0},       {"1710", -25, 0, 0, 0},       {"1180", 0, 48000, 2, 2},
      {"F8E010", 0, 96000, 2, 39},  // object type 31 + 6-bit escape 7
      {"11", -25, 0, 0, 0},         {"1780", -25, 0, 0, 0},       {"1240", -25, 0, 0, 0},
  };
  for (const Row& row : rows) {
    const Bytes asc = FromHex(row.hex);
    mp4box::AudioSpecificConfigInfo info;
    ASSERT_EQ(row.status, mp4box::ReadAudioSpecificConfig(asc.data(), static_cast<uint32_t>(asc.size()), &info))
        << row.hex;
    // The rate, channels and type of a rejected row are placeholders, so a failed read is checked
    // by its status alone.
    if (row.status < 0) continue;
    EXPECT_EQ(row.rate, info.sampleRate) << row.hex;
    EXPECT_EQ(row.channels, info.channelCount) << row.hex;
    EXPECT_EQ(row.objectType, info.objectType) << row.hex;
  }
}

TEST(AudioSpecificConfig, FfmpegReferences) {
  struct Row {
    const char* stream;
    uint32_t rate, channels;
  } rows[] = {{"aac_lc.adts", 48000, 2},
              {"entries_aac_96k.adts", 96000, 2},
              {"entries_aac_71.adts", 48000, 8},
              {"entries_aac_22k.adts", 22050, 1}};
  for (const Row& row : rows) {
    // ReadFixture reports no error for a file it cannot open. It returns empty bytes, so a missing
    // fixture has to show up in the checks below.
    const Bytes asc = entriestest::ReadFixture(std::string(row.stream) + ".asc.bin");
    mp4box::AudioSpecificConfigInfo info;
    ASSERT_EQ(0, mp4box::ReadAudioSpecificConfig(asc.data(), static_cast<uint32_t>(asc.size()), &info));
    EXPECT_EQ(row.rate, info.sampleRate) << row.stream;
    EXPECT_EQ(row.channels, info.channelCount) << row.stream;
  }
}

Bytes BuildAndWrite(entriestest::TestTree& tree, const Bytes& dsi, uint32_t handler, uint8_t oti,
                    uint32_t bufferSize = 0) {
  CMP4ESDAtom esds(&tree.context);
  // This helper returns a value, so it can't use the ASSERT macros, which need a void function. A
  // failed build is recorded and the box is written anyway. An empty configuration is passed as a
  // null pointer with length 0.
  EXPECT_EQ(0, BuildESDFromHeader(esds, dsi.empty() ? nullptr : dsi.data(), static_cast<uint32_t>(dsi.size()),
                                  handler, oti, handler == FourCC("soun") ? FourCC("aac ") : 0));
  // Zero keeps the buffer size that the builder chose, for example 0x600 for sound and 0x14000 for
  // video in the rows below.
  if (bufferSize != 0) esds.SetBufferSizeDB(bufferSize);
  return entriestest::WriteBox(esds);
}

TEST(Esds, AacSoundBox) {
  entriestest::TestTree tree;
  const Bytes box = BuildAndWrite(tree, FromHex("1190"), FourCC("soun"), 0x40);
  // Descriptor lengths use the padded four-byte form, 7 bits per byte with the top bit meaning
  // more follows. The inner 0x14 is 13 fixed bytes plus 5 of tag and length and 2 of
  // configuration. The outer 0x1F is 3 bytes of ES fields, 25 for the decoder config and 3 for the
  // closing 060102. With 12 bytes of box header and version and 5 of outer tag and length, that
  // makes 0x30. The byte 0x15 is stream type 5 shifted left by 2, with the low bit set.
  EXPECT_EQ(Hex(FromHex("00000030 65736473 00000000 03 8080801F 0040 10 04 80808014 40 15 000600 0001F400 0001F400 "
                        "05 80808002 1190 060102")),
            Hex(box));
  CMP4ESDAtom esds(&tree.context);
  const Bytes dsi = FromHex("1190");
  ASSERT_EQ(0, BuildESDFromHeader(esds, dsi.data(), 2, FourCC("soun"), 0x40, FourCC("aac ")));
  EXPECT_EQ(48000u, esds.Properties().rate);
  EXPECT_EQ(2u, esds.Properties().channelCount);
  EXPECT_EQ(1u, esds.Properties().aacMarker);
}

// The PSP setting and profiles 9 and 10 zero both the ES id and the priority byte, leaving the
// rest of the sound box alone. The compact form writes one-byte lengths, leaves out the decoder
// specific info though 1190 is passed in, sets the average bitrate to 0 and uses priority byte
// 0x1F. Its outer length is thus 3 + 15 + 3 = 21 (0x15). There video gets ES id 0, while sound
// keeps 0x40.
TEST(Esds, FieldsByHandlerAndMode) {
  struct Row {
    const char* name;
    uint32_t handler;
    uint32_t psp, profile, sonyPcm;
    uint32_t bufferSet;
    const char* expected;  // hex of the whole box
  } rows[] = {
      {"psp sound", FourCC("soun"), 1, 0, 0, 0,
       "00000030 65736473 00000000 03 8080801F 0000 00 04 80808014 40 15 000600 0001F400 0001F400 05 80808002 1190 "
       "060102"},
      {"profile 9 sound", FourCC("soun"), 0, 9, 0, 0,
       "00000030 65736473 00000000 03 8080801F 0000 00 04 80808014 40 15 000600 0001F400 0001F400 05 80808002 1190 "
       "060102"},
      {"profile 10 sound", FourCC("soun"), 0, 10, 0, 0,
       "00000030 65736473 00000000 03 8080801F 0000 00 04 80808014 40 15 000600 0001F400 0001F400 05 80808002 1190 "
       "060102"},
      {"video", FourCC("vide"), 0, 0, 0, 0,
       "00000030 65736473 00000000 03 8080801F 0020 10 04 80808014 20 11 014000 0002EE00 0002EE00 05 80808002 1190 "
       "060102"},
      {"compact sound", FourCC("soun"), 0, 0, 1, 0,
       "00000023 65736473 00000000 03 15 0040 1F 04 0D 40 15 000600 0001F400 00000000 060102"},
      {"compact video", FourCC("vide"), 0, 0, 1, 77,
       "00000023 65736473 00000000 03 15 0000 1F 04 0D 20 11 00004D 0002EE00 00000000 060102"},
      {"odsm", FourCC("odsm"), 0, 0, 0, 9,
       "00000030 65736473 00000000 03 8080801F 0002 10 04 80808014 01 05 000009 00000000 00000000 05 80808002 1190 "
       "060102"},
      {"sdsm", FourCC("sdsm"), 0, 0, 0, 16,
       "00000030 65736473 00000000 03 8080801F 0001 10 04 80808014 02 0D 000010 00000000 00000000 05 80808002 1190 "
       "060102"},
  };
  for (const Row& row : rows) {
    // A new tree for each row keeps one row's settings from reaching the next.
    entriestest::TestTree tree;
    tree.settings.bISForSonyPSP = row.psp;
    tree.settings.compatibilityProfile = row.profile;
    tree.settings.bIsSonyPcm = row.sonyPcm;
    const uint8_t oti = row.handler == FourCC("vide") ? 0x20 : row.handler == FourCC("odsm") ? 1
                        : row.handler == FourCC("sdsm")                                       ? 2
                                                                                              : 0x40;
    EXPECT_EQ(Hex(FromHex(row.expected)), Hex(BuildAndWrite(tree, FromHex("1190"), row.handler, oti, row.bufferSet)))
        << row.name;
  }
}

TEST(Esds, DecoderSpecificInfoSizesAndRoundTrip) {
  // The sizes sit at edges of the length coding: no info at all, an ES length of exactly 128, and
  // 16384, the first value that needs three 7-bit groups.
  for (size_t n : {size_t(0), size_t(99), size_t(16384)}) {
    Bytes dsi(n);
    for (size_t i = 0; i < n; ++i) dsi[i] = static_cast<uint8_t>(i * 7 + 1);
    // Marked as not holding stream headers, so that no layer is looked for.
    for (size_t i = 1; i < 4 && i < n; ++i) dsi[i] = 0;
    entriestest::TestTree tree;
    CMP4ESDAtom esds(&tree.context);
    ASSERT_EQ(0, BuildESDFromHeader(esds, n ? dsi.data() : nullptr, static_cast<uint32_t>(n), FourCC("vide"), 0x20, 0));
    // The two bitrates differ so that swapping them on write or read would show up below.
    esds.SetAvgBitrate(1000);
    esds.SetMaxBitrate(2000);
    const Bytes box = entriestest::WriteBox(esds);
    // 46 is the size without payload: 12 of header and version, 5 + 3 for the ES descriptor, 5 +
    // 13 for the decoder config, 5 for the info's tag and length, and 3 at the end. The info
    // descriptor is therefore written even when it is empty.
    ASSERT_EQ(46 + n, box.size()) << n;
    if (n == 99) {
      // The outer length is 29 + 99 = 128, which no longer fits in 7 bits. It splits into groups 1
      // and 0, giving 81 00 after the two padding bytes.
      EXPECT_EQ("80808100", Hex(box.data() + 13, 4));
    }

    CMP4ESDAtom read(&tree.context);
    ASSERT_EQ(0, entriestest::ReadBox(box, read)) << n;
    EXPECT_EQ(0x20, read.GetObjectTypeIndication());
    EXPECT_EQ(4, read.GetStreamType());
    EXPECT_EQ(32, read.GetEsId());
    EXPECT_EQ(0x14000u, read.GetBufferSizeDB());
    EXPECT_EQ(2000u, read.GetMaxBitrate());
    EXPECT_EQ(1000u, read.GetAvgBitrate());
    const uint8_t* p = nullptr;
    ASSERT_EQ(n, read.GetDecoderSpecificInfo(&p));
    if (n != 0) {
      EXPECT_EQ(Hex(dsi), Hex(p, n));
    }

    // Every truncated prefix (box size adjusted) gives a status and reads nothing past it; of
    // the large box the prefixes around its descriptor fields and its end.
    for (size_t keep = 8; keep < box.size(); keep = keep == 64 && box.size() > 200 ? box.size() - 8 : keep + 1) {
      Bytes cut(box.begin(), box.begin() + keep);
      // The size field is rewritten to match the cut, so the failure has to come from the
      // descriptors and not from a box longer than its data. The largest cut is 16429 bytes, so
      // the low two bytes can hold it.
      cut[0] = cut[1] = 0;
      cut[2] = static_cast<uint8_t>(keep >> 8);
      cut[3] = static_cast<uint8_t>(keep);
      cut.shrink_to_fit();
      CMP4ESDAtom partial(&tree.context);
      EXPECT_LT(entriestest::ReadBox(cut, partial), 0) << n << "/" << keep;
    }
  }
}

TEST(Esds, ReadsAacPropertiesAndSkipsOptionalFields) {
  entriestest::TestTree tree;
  // Flags with dependsOn_ES_ID, URL (3 bytes) and OCR_ES_Id set.
  const Bytes box = FromHex(
      "00000038 65736473 00000000 03 80808027 0040 E0 0001 03 616263 0002 04 80808014 40 15 000600 0001F400 "
      "0001F400 05 80808002 11B8 060102");
  CMP4ESDAtom esds(&tree.context);
  ASSERT_EQ(0, entriestest::ReadBox(box, esds));
  EXPECT_EQ(0x40, esds.GetObjectTypeIndication());
  EXPECT_EQ(48000u, esds.Properties().rate);
  EXPECT_EQ(8u, esds.Properties().channelCount);

  struct Bad {
    const char* name;
    const char* hex;
    int32_t status;
  } bad[] = {
      {"ES length below 20", "0000001A 65736473 00000000 03 05 0040 10 04 02 40 15 0006 00", -60},
      {"DSI length past the box",
       "0000002E 65736473 00000000 03 8080801F 0040 10 04 80808014 40 15 000600 0001F400 0001F400 05 80808010 1190", -60},
      {"reserved frequency index",
       "00000030 65736473 00000000 03 8080801F 0040 10 04 80808014 40 15 000600 0001F400 0001F400 05 80808002 1690 "
       "060102",
       -25},
  };
  for (const Bad& row : bad) {
    CMP4ESDAtom read(&tree.context);
    // Broken descriptor lengths give -60. In the last row the descriptors are well formed but 1690
    // holds a reserved index, so the -25 of the configuration reader must come through.
    EXPECT_EQ(row.status, entriestest::ReadBox(FromHex(row.hex), read)) << row.name;
  }
}

TEST(Esds, AllocationFailureGivesNoMemory) {
  entriestest::TestTree tree;
  const Bytes dsi = FromHex("1190");
  // The failure point moves on by one each round until a build finishes without reaching it. That
  // build must succeed, and each earlier one must return -29.
  for (uint64_t k = 1; k < 10; ++k) {
    // The box and its input are created before the failure is armed, so their own allocations
    // don't count.
    CMP4ESDAtom esds(&tree.context);
    testsupport::ScopedAllocationFailure fail(k);
    const int32_t status = BuildESDFromHeader(esds, dsi.data(), 2, FourCC("soun"), 0x40, FourCC("aac "));
    if (!testsupport::AllocationFailureHit()) {
      EXPECT_EQ(0, status);
      break;
    }
    EXPECT_EQ(-29, status);
  }
}

}  // namespace

TEST(Esds, VisualPropertiesFromTheStreamHeaders) {
  entriestest::TestTree tree;
  // ffmpeg's headers of a 320x240 25 fps stream: sequence start (profile 1), objects, layer.
  const Bytes headers = FromHex("000001B001 000001B589130000 0100000001 2000C48D8800CD0A041E1443");
  CMP4ESDAtom built(&tree.context);
  ASSERT_EQ(0, BuildESDFromHeader(built, headers.data(), static_cast<uint32_t>(headers.size()), FourCC("vide"), 0x20, 0));
  CMP4ESDAtom read(&tree.context);
  ASSERT_EQ(0, entriestest::ReadBox(entriestest::WriteBox(built), read));
  // The box read back has only the stored header bytes to go on, and must arrive at the same
  // properties as the built one. The layer codes aspect ratio 1 (1:1), a time resolution of 25,
  // reported as 25000, then width 320 and height 240.
  for (const CMP4ESDAtom* esds : {&built, &read}) {
    const mp4box::EsStreamProperties& p = esds->Properties();
    EXPECT_EQ(1, p.profile);
    EXPECT_EQ(320u, p.width);
    EXPECT_EQ(240u, p.height);
    EXPECT_EQ(1, p.hSpacing);
    EXPECT_EQ(1, p.vSpacing);
    EXPECT_EQ(25000u, p.rate);
  }
  // Bytes without a sequence start or layer describe nothing.
  const Bytes junk = FromHex("000001B2 41424344");
  CMP4ESDAtom none(&tree.context);
  // Video data isn't required to hold headers, as 1190 is accepted in the video row above. This
  // input opens with a start code yet leads to no layer, and is refused.
  EXPECT_EQ(-60, BuildESDFromHeader(none, junk.data(), static_cast<uint32_t>(junk.size()), FourCC("vide"), 0x20, 0));
}
