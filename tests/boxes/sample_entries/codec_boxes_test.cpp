// The codec configuration boxes beside esds and avcC: 'dac3'/'dec3', 'd263', 'damr', 'ddts',
// their sample entries, and the 'wave' extension of QuickTime sound entries.
#include <gtest/gtest.h>

#include "boxes/sample_entries/ac3_specific_box_atom.h"
#include "boxes/sample_entries/amr_specific_box_atom.h"
#include "boxes/sample_entries/dts_specific_box_atom.h"
#include "boxes/sample_entries/h263_specific_box_atom.h"
#include "boxes/sample_entries/sample_description_atom.h"
#include "boxes/sample_entries/sample_entry_builder.h"
#include "boxes/sample_entries/wave_atom.h"
#include "entries_support.h"
#include "spl/ac3/frame_builder.h"

namespace {

using entriestest::Bytes;
using entriestest::FromHex;
using entriestest::Hex;
using entriestest::Record;
using mp4box::CMP4SampleDescriptionAtom;
using mp4box::FourCC;

// What Build leaves once its tree and stsd are gone: the status, the written bytes and a copy of
// the entry's record. After a failure just the status means anything.
struct Entry {
  int32_t status = 0;
  Bytes box;  // the whole stsd
  mp4box::SampleEntryRecord entry{};
};

// Runs a stream record through the sample entry builder into a new stsd and writes that out.
// Entries are numbered from 1, so the one just built is entry 1.
Entry Build(const mp4_stream_info& record) {
  entriestest::TestTree tree;
  CMP4SampleDescriptionAtom stsd(&tree.context);
  Entry out;
  out.status = mp4box::BuildSampleEntry(stsd, record);
  if (out.status < 0) return out;
  out.box = entriestest::WriteBox(stsd);
  out.entry = *stsd.GetEntry(1);
  return out;
}

// The child box of the entry starting at `offset` into the stsd (after the entry fields).
Bytes ChildAt(const Entry& e, size_t offset) {
  // Nothing is compared with the end of the box here, so callers assert the status first; after a
  // failed Build the bytes are empty.
  const uint8_t* p = e.box.data() + offset;
  // Widening before the shift keeps a first byte of 0x80 or more from overflowing an int. The size
  // counts the child's own header, which is therefore part of the result.
  const size_t size = size_t{p[0]} << 24 | size_t{p[1]} << 16 | size_t{p[2]} << 8 | p[3];
  return Bytes(p, p + size);
}

// The stsd has 8 bytes of header, 4 of version and flags and 4 of entry count. The entry header is
// 8 bytes, 6 reserved and 2 of data reference index. A sound child thus starts at 52 and a visual
// one at 102.
constexpr size_t kSoundChild = 16 + 16 + 20;   // stsd header, entry header, sound fields
constexpr size_t kVisualChild = 16 + 16 + 70;  // stsd header, entry header, visual fields

TEST(CodecBoxes, Dac3FromAnAc3SyncFrame) {
  const Bytes frame = ac3test::Ac3Frame(ac3test::Ac3Fields{});
  const Entry e = Build(Record("ac-3", 0, &frame));
  ASSERT_EQ(0, e.status);
  EXPECT_EQ(FourCC("ac-3"), e.entry.type);
  // The record was given a rate of 0, so the 48000 has to come out of the sync frame.
  EXPECT_EQ(48000u, e.entry.timescale);
  // The entry says 2 although the child box below declares acmod 7 with lfeon 1, which is 5.1; the
  // true layout is found in 'dac3' alone.
  EXPECT_EQ(2, e.entry.channelCount);
  EXPECT_EQ("0000000B646163331" "03DC0", Hex(ChildAt(e, kSoundChild)));
  // The entry's size is the stsd less the 16 bytes in front of its first entry.
  EXPECT_EQ(e.box.size() - 16, e.entry.size);
}

TEST(CodecBoxes, Dec3DeclaresTheSubstreamsOfTheSample) {
  ac3test::Eac3Fields independent{};
  independent.acmod = 7;
  independent.lfeon = 1;
  independent.bsmod = 2;
  ac3test::Eac3Fields dependent{};
  dependent.strmtyp = 1;
  dependent.acmod = 2;
  // A frame is (frmsiz + 1) × 2 bytes, here 384, and lasts 1536 samples or 32 ms at 48 kHz. That
  // makes 96 kbit/s; the 95 used further down makes 48.
  dependent.frmsiz = 191;
  dependent.chanmap = 0x0600;  // Lrs/Rrs and Cs
  ac3test::Eac3Fields second{};
  second.substreamid = 1;
  second.acmod = 1;
  second.frmsiz = 95;
  const Bytes plain = ac3test::Eac3Frame(independent);
  Entry e = Build(Record("ec-3", 0, &plain));
  ASSERT_EQ(0, e.status);
  EXPECT_EQ(FourCC("ec-3"), e.entry.type);
  // data_rate 192 kbit/s, one independent substream: fscod 0, bsid 16, bsmod 2, acmod 7,
  // lfeon 1, no dependent substreams.
  EXPECT_EQ("0000000D64656333" "0600" "202F00", Hex(ChildAt(e, kSoundChild)));

  // The frames after substream 0 belong to its sample, up to the next substream 0 frame.
  const Bytes sample = spltest::Concat({plain, ac3test::Eac3Frame(dependent), ac3test::Eac3Frame(second), plain});
  // The second `plain` opens the next sample and must not be counted, or the rate would be 528
  // instead of 336. The first 16 bits hold the rate in 13 and num_ind_sub in 3: 336 << 3 is 0xA80,
  // and with 1 added 0x0A81.
  e = Build(Record("ec-3", 0, &sample));
  ASSERT_EQ(0, e.status);
  // 192 + 96 + 48 kbit/s; num_ind_sub 1; substream 0 with one dependent (chan_loc 0x180,
  // one byte longer); substream 1 with acmod 1.
  EXPECT_EQ("0000001164656333" "0A81" "202F0380" "200200", Hex(ChildAt(e, kSoundChild)));
}

// The boxes ffmpeg writes for the same streams, built from their first frames.
TEST(CodecBoxes, Ac3BoxesOfTheFixtures) {
  for (const char* name : {"ac3_48000_5_1.ac3", "ac3_44100_stereo.ac3", "ac3_32000_mono.ac3", "eac3_48000_stereo.eac3",
                           "eac3_48000_5_1.eac3"}) {
    const Bytes stream = entriestest::ReadFixture(name);
    // The copy below takes exactly 4096 bytes, so a shorter or missing fixture has to stop the
    // test here.
    ASSERT_GT(stream.size(), 4096u) << name;
    const Bytes start(stream.begin(), stream.begin() + 4096);
    const Entry e = Build(Record(name[0] == 'e' ? "ec-3" : "ac-3", 0, &start));
    ASSERT_EQ(0, e.status) << name;
    const Bytes box = ChildAt(e, kSoundChild);
    // The reference files hold the payload without a box header, hence the 8 bytes skipped. Both
    // codecs use the .dac3.bin suffix.
    EXPECT_EQ(Hex(entriestest::ReadFixture(std::string(name) + ".dac3.bin")), Hex(box.data() + 8, box.size() - 8))
        << name;
  }
}

TEST(CodecBoxes, Ac3EntriesNeedASyncFrame) {
  // The sync word is 0B77; one wrong bit in the second byte is enough for the frame not to be
  // found.
  const Bytes junk = FromHex("0B7800000000000000000000");
  const Bytes dependentFirst = [] {
    ac3test::Eac3Fields f{};
    // A dependent substream extends an independent one before it, so it cannot open a sample.
    f.strmtyp = 1;
    return ac3test::Eac3Frame(f);
  }();
  for (const Bytes* config : {static_cast<const Bytes*>(nullptr), &junk, &dependentFirst}) {
    // The record names a rate of 48000, yet this does not stand in for the missing frame: without
    // one there is nothing to fill the child box from.
    EXPECT_EQ(-28, Build(Record("ac-3", 48000, config)).status);
    EXPECT_EQ(-28, Build(Record("ec-3", 48000, config)).status);
  }
}

TEST(CodecBoxes, DamrPassedThrough) {
  const Bytes config = FromHex("51756F72 00 8181 00 01");
  // The variant picks between narrowband at 8000 and wideband at 16000, and 0 falls back to
  // 'samr'. The record's own rate is 0, so the timescale follows from the type.
  for (const auto& [variant, type, rate] : {std::tuple<uint32_t, uint32_t, uint32_t>{FourCC("samr"), FourCC("samr"), 8000},
                                            {FourCC("sawb"), FourCC("sawb"), 16000},
                                            {0, FourCC("samr"), 8000}}) {
    mp4_stream_info record = Record("amr ", 0, &config);
    record.variant = variant;
    record.channels = 1;
    const Entry e = Build(record);
    ASSERT_EQ(0, e.status);
    EXPECT_EQ(type, e.entry.type);
    EXPECT_EQ(rate, e.entry.timescale);
    EXPECT_EQ(1, e.entry.channelCount);
    // 9 bytes of configuration and 8 of header make 17, or 0x11; the payload must come through
    // unchanged.
    EXPECT_EQ("0000001164616D72" + Hex(config), Hex(ChildAt(e, kSoundChild)));
  }
}

TEST(CodecBoxes, D263FromTheH263Configuration) {
  struct Case {
    uint32_t width, height;
    uint8_t level;
  } cases[] = {{176, 144, 20}, {320, 240, 70}, {128, 96, 10}, {1408, 1152, 50}};
  for (const Case& c : cases) {
    uint8_t config[mp4box::kH263ConfigurationBytes];
    // The level returned is the one chosen for the picture size, and the same value has to turn up
    // in the 'd263' box below.
    EXPECT_EQ(c.level, mp4box::WriteH263Configuration(c.width, c.height, config));
    const Bytes bytes(config, config + sizeof config);
    EXPECT_EQ("51756F72", Hex(bytes.data(), 4));
    mp4_stream_info record = Record("h263", 29.97, &bytes);
    // An H.263 entry is a visual one, so the handler is set here by hand before Build sees the
    // record.
    record.handler = FourCC("vide");
    const Entry e = Build(record);
    ASSERT_EQ(0, e.status) << c.width;
    EXPECT_EQ(FourCC("s263"), e.entry.type);
    // The record is given no picture size in this test, so width and height must have travelled
    // inside the configuration.
    EXPECT_EQ(c.width, e.entry.width);
    EXPECT_EQ(c.height, e.entry.height);
    // A rate of 29.97 becomes a timescale of 30000, so that a frame can last a whole 1001 units.
    EXPECT_EQ(30000u, e.entry.timescale);
    // vendor, decoder_version 0, level, profile 0: 15 bytes.
    char expected[40];
    // The level is printed in hex: 20 appears as 14 and 70 as 46.
    std::snprintf(expected, sizeof expected, "0000000F6432363351756F7200%02X00", c.level);
    EXPECT_EQ(expected, Hex(ChildAt(e, kVisualChild))) << c.width;
    EXPECT_EQ(e.box.size() - 16, e.entry.size);
  }
  // Too short for the level, or for the size a level 70 needs.
  uint8_t config[mp4box::kH263ConfigurationBytes];
  mp4box::WriteH263Configuration(320, 240, config);
  entriestest::TestTree tree;
  mp4box::CH263SpecificBoxAtom d263(&tree.context);
  // At level 70 the configuration must reach 11 bytes, while the level 20 one below is accepted
  // with 7. One byte less is refused in both cases.
  EXPECT_EQ(-25, d263.SetPayloadFromHeader(config, 10));
  EXPECT_EQ(0, d263.SetPayloadFromHeader(config, 11));
  mp4box::WriteH263Configuration(176, 144, config);
  EXPECT_EQ(-25, d263.SetPayloadFromHeader(config, 6));
  EXPECT_EQ(0, d263.SetPayloadFromHeader(config, 7));
  // The null pointer is refused with its own status, although the length of 16 would be enough.
  EXPECT_EQ(-29, d263.SetPayloadFromHeader(nullptr, 16));
}

TEST(CodecBoxes, PayloadBoxesReadBackAsWritten) {
  entriestest::TestTree tree;
  mp4box::CAMRSpecificBoxAtom damr(&tree.context);
  const Bytes config = FromHex("51756F7200818100 01");
  ASSERT_EQ(0, mp4box::SetConfigPayload(damr, config.data(), static_cast<uint32_t>(config.size())));
  const Bytes written = entriestest::WriteBox(damr);
  mp4box::CAMRSpecificBoxAtom read(&tree.context);
  ASSERT_EQ(0, entriestest::ReadBox(written, read));
  const uint8_t* payload = nullptr;
  // The length is asserted before the payload is turned into hex, so the comparison never reads
  // past what the box holds.
  ASSERT_EQ(config.size(), mp4box::GetConfigPayload(read, &payload));
  EXPECT_EQ(Hex(config), Hex(payload, config.size()));
  EXPECT_EQ(Hex(written), Hex(entriestest::WriteBox(read)));
  EXPECT_EQ(-29, mp4box::SetConfigPayload(damr, nullptr, 9));

  mp4box::CDTSSpecificBoxAtom ddts(&tree.context);
  // The fields get values that mostly differ from one another, so that two of them swapped on the
  // way would show.
  ddts.dtsSamplingFrequency = 48000;
  ddts.maxBitrate = 1509000;
  ddts.avgBitrate = 1509000;
  ddts.pcmSampleDepth = 24;
  ddts.frameDuration = 1;
  ddts.streamConstruction = 1;
  ddts.coreLfePresent = 1;
  ddts.coreLayout = 9;
  ddts.coreSize = 2012;
  ddts.representationType = 4;
  ddts.channelLayout = 0x000F;
  const Bytes dts = entriestest::WriteBox(ddts);
  // 8 of header, three 32-bit values, one byte of sample depth and 7 bytes of packed bit fields
  // make 28. In the packed part a field of the wrong width would shift all that follow it.
  ASSERT_EQ(28u, dts.size());
  mp4box::CDTSSpecificBoxAtom dtsRead(&tree.context);
  ASSERT_EQ(0, entriestest::ReadBox(dts, dtsRead));
  EXPECT_EQ(48000u, dtsRead.dtsSamplingFrequency);
  EXPECT_EQ(1509000u, dtsRead.avgBitrate);
  EXPECT_EQ(24, dtsRead.pcmSampleDepth);
  EXPECT_EQ(1, dtsRead.frameDuration);
  EXPECT_EQ(1, dtsRead.streamConstruction);
  EXPECT_EQ(1, dtsRead.coreLfePresent);
  EXPECT_EQ(9, dtsRead.coreLayout);
  EXPECT_EQ(2012, dtsRead.coreSize);
  EXPECT_EQ(4, dtsRead.representationType);
  EXPECT_EQ(0x000F, dtsRead.channelLayout);
  // Comparing the bytes also covers maxBitrate, which has no check of its own above.
  EXPECT_EQ(Hex(dts), Hex(entriestest::WriteBox(dtsRead)));
  mp4box::CDTSSpecificBoxAtom shortRead(&tree.context);
  // A 16-byte box leaves 8 bytes of payload where 20 are needed, so reading stops with a status.
  EXPECT_EQ(-60, entriestest::ReadBox(FromHex("00000010 64647473 0000BB80 00000000"), shortRead));
}

// A 'wave' box as QuickTime files carry it: frma, an AAC esds (48 kHz stereo), terminator.
Bytes WaveBox(uint32_t childSizeBoost) {
  const Bytes frma = FromHex("0000000C 66726D61 6D703461");
  const Bytes enda = FromHex("0000000A 656E6461 0001");
  // The lengths nest: the decoder config of 0x11 = 17 bytes is 13 of its own and 4 for the tag 05
  // part. The outer 0x19 = 25 is 3, then 19 for tag 04 and 3 for tag 06. Changing one part means
  // correcting each length around it.
  const Bytes esds = FromHex(
      "00000027 65736473 00000000"
      "03 19 0000 00"
      "04 11 40 15 000000 0001F400 0001F400"
      "05 02 1190"
      "06 01 02");
  // The list of children ends with a box of 8 bytes whose type is zero.
  const Bytes terminator = FromHex("00000008 00000000");
  Bytes body = spltest::Concat({frma, enda, esds, terminator});
  // The outer size is taken from the real body, so it stays right when a boost makes the first
  // child lie about its own.
  const uint32_t size = static_cast<uint32_t>(body.size() + 8);
  Bytes box = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
               static_cast<uint8_t>(size), 'w', 'a', 'v', 'e'};
  body[3] = static_cast<uint8_t>(body[3] + childSizeBoost);  // the frma size
  return spltest::Concat({box, body});
}

TEST(CodecBoxes, WaveGivesFormatEndianAndEsds) {
  entriestest::TestTree tree;
  mp4box::CWaveAtom wave(&tree.context);
  ASSERT_EQ(0, entriestest::ReadBox(WaveBox(0), wave));
  EXPECT_EQ(FourCC("mp4a"), wave.Format().value);
  // The 'enda' child carries 0001, and its value is handed on as stored.
  EXPECT_EQ(1, wave.Endian().value);
  ASSERT_NE(nullptr, wave.Esds());
  const uint8_t* asc = nullptr;
  ASSERT_EQ(2u, wave.Esds()->GetDecoderSpecificInfo(&asc));
  EXPECT_EQ("1190", Hex(asc, 2));
  // Rate and channel count are worked out from the two bytes 1190: object type 2, frequency index
  // 3 for 48000, channel configuration 2.
  EXPECT_EQ(48000u, wave.Esds()->Properties().rate);
  EXPECT_EQ(2u, wave.Esds()->Properties().channelCount);
  mp4box::CMP4BaseStream out;
  ASSERT_EQ(0, out.CreateWriteBuffer(64));
  // A 'wave' box can be read but not written; the call answers with a status although the stream
  // has room.
  EXPECT_EQ(-26, wave.Write(out));

  // As ffmpeg writes it for an AAC stream in a QuickTime file.
  mp4box::CWaveAtom fromFfmpeg(&tree.context);
  ASSERT_EQ(0, entriestest::ReadBox(entriestest::ReadFixture("aac_lc.adts.wave.bin"), fromFfmpeg));
  EXPECT_EQ(FourCC("mp4a"), fromFfmpeg.Format().value);
  ASSERT_NE(nullptr, fromFfmpeg.Esds());
  const Bytes streamAsc = entriestest::ReadFixture("aac_lc.adts.asc.bin");
  ASSERT_EQ(streamAsc.size(), fromFfmpeg.Esds()->GetDecoderSpecificInfo(&asc));
  EXPECT_EQ(Hex(streamAsc), Hex(asc, streamAsc.size()));

  mp4box::CWaveAtom oversized(&tree.context);
  // The first child claims 12 + 200 = 212 bytes inside a body of 69, so it cannot be entered or
  // skipped.
  EXPECT_EQ(-60, entriestest::ReadBox(WaveBox(200), oversized));
}

// A QuickTime sound entry keeps its esds inside 'wave': reading the entries finds it there.
TEST(CodecBoxes, SoundEntryReadsTheEsdsInsideWave) {
  const Bytes wave = entriestest::ReadFixture("aac_lc.adts.wave.bin");
  ASSERT_FALSE(wave.empty());
  // Version 1 'mp4a': 16-byte header, 20 sound fields, 16 version 1 fields, then 'wave'.
  const Bytes fields = FromHex(
      "0001 0000 00000000 0002 0010 FFFE 0000 BB800000"
      "00000400 00000000 00000000 00000002");
  // The entry's size covers its header, the 36 bytes of sound fields and the whole 'wave' box. It
  // has to match exactly, as the reader finds the children by it.
  const uint32_t entrySize = static_cast<uint32_t>(16 + fields.size() + wave.size());
  const uint32_t boxSize = 16 + entrySize;
  Bytes stsd = {static_cast<uint8_t>(boxSize >> 24), static_cast<uint8_t>(boxSize >> 16),
                static_cast<uint8_t>(boxSize >> 8), static_cast<uint8_t>(boxSize), 's', 't', 's', 'd', 0, 0, 0, 0, 0, 0, 0, 1,
                static_cast<uint8_t>(entrySize >> 24), static_cast<uint8_t>(entrySize >> 16),
                static_cast<uint8_t>(entrySize >> 8), static_cast<uint8_t>(entrySize), 'm', 'p', '4', 'a', 0, 0, 0, 0, 0, 0, 0, 1};
  stsd = spltest::Concat({stsd, fields, wave});
  entriestest::TestTree tree;
  CMP4SampleDescriptionAtom read(&tree.context);
  ASSERT_EQ(0, entriestest::ReadBox(stsd, read));
  // Reading the box comes first and its entries second, because the handler type decides how an
  // entry's fields are laid out.
  ASSERT_EQ(0, read.ReadEntries(FourCC("soun")));
  ASSERT_EQ(1u, read.GetEntryCount());
  // The entry has no esds of its own, so the object type can have come only from the one inside
  // 'wave'.
  EXPECT_EQ(0x40, read.GetEntry(1)->objectTypeIndication);
  // The rate is stored as 16.16 fixed point: BB80 in the upper half is 48000.
  EXPECT_EQ(48000.0f, read.GetEntry(1)->rate);
  const uint8_t* asc = nullptr;
  const Bytes streamAsc = entriestest::ReadFixture("aac_lc.adts.asc.bin");
  // The decoder config is asked for at the stsd itself, so a caller need not know that it was
  // nested one level deeper.
  ASSERT_EQ(streamAsc.size(), read.GetDecoderConfig(&asc));
  EXPECT_EQ(Hex(streamAsc), Hex(asc, streamAsc.size()));
}

}  // namespace
