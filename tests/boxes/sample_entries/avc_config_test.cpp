// The 'avcC' box against ISO/IEC 14496-15 §5.3.3.1 and the records ffmpeg writes for the same
// streams (tests/fixtures/*.avcC.bin).
#include <gtest/gtest.h>

#include "boxes/sample_entries/avc_config_atom.h"
#include "entries_support.h"
#include "support/alloc_fail.h"

namespace {

using entriestest::Bytes;
using entriestest::Hex;
using entriestest::Sps;
using mp4box::BuildAvcConfig;
using mp4box::CH264SpecificBoxAtom;
using mp4box::FourCC;

// Copies the payload out, so the result stays usable after the box is gone. An empty payload
// returns before the pointer is used, as it may still be null.
Bytes Payload(const CH264SpecificBoxAtom& box) {
  const uint8_t* p = nullptr;
  const uint32_t n = box.GetPayload(&p);
  return n == 0 ? Bytes() : Bytes(p, p + n);
}

// The 'avc ' form: each set behind a 16-bit length.
Bytes LengthPrefixed(const Bytes& spsNal, const Bytes& ppsNal) {
  Bytes out;
  // The SPS has to come first, since the 'avc ' form tells the two sets apart by nothing but their
  // place here.
  for (const Bytes* nal : {&spsNal, &ppsNal}) {
    const size_t n = nal->size() - 4;  // without the start code
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), nal->begin() + 4, nal->end());
  }
  return out;
}

// The tail is given as hex text and repeats what the fixture comparison covers, so that a wrong
// chroma or depth byte shows up on its own.
struct FixtureRow {
  const char* stream;
  const char* tail;  // the last four bytes of the record, "" for none
};

class AvcConfigFixture : public testing::TestWithParam<FixtureRow> {};

TEST_P(AvcConfigFixture, EqualsFfmpegRecordAndDisplaySize) {
  const FixtureRow row = GetParam();
  const Bytes stream = entriestest::ReadFixture(row.stream);
  ASSERT_FALSE(stream.empty());
  entriestest::TestTree tree;
  CH264SpecificBoxAtom box(&tree.context);
  // The whole elementary stream goes in, not just its parameter sets, so the builder has to pick
  // the sets out from among the slices.
  ASSERT_EQ(mp4box::kOk, BuildAvcConfig(box, FourCC("h264"), stream.data(), static_cast<uint32_t>(stream.size())));
  const Bytes record = Payload(box);
  EXPECT_EQ(Hex(entriestest::ReadFixture(std::string(row.stream) + ".avcC.bin")), Hex(record));
  // An empty tail means that the record ends with its last PPS, as for the baseline stream, and
  // there is nothing to compare.
  if (*row.tail != 0) {
    ASSERT_GE(record.size(), 4u);
    EXPECT_EQ(row.tail, Hex(record.data() + record.size() - 4, 4));
  }
  // ffprobe's csv: codec, profile, width, height, pixel format.
  const std::string csv = entriestest::ReadFixtureText(std::string(row.stream) + ".stream.csv");
  const auto& rect = box.Properties().displayRect;
  // displayRect holds edges, so sizes are differences: right minus left and bottom minus top. The
  // commas on both sides keep a number from matching inside a longer one.
  const std::string size = "," + std::to_string(rect[2] - rect[0]) + "," + std::to_string(rect[3] - rect[1]) + ",";
  EXPECT_NE(std::string::npos, csv.find(size)) << csv << " vs " << size;
  EXPECT_EQ(25000u, box.GetRate());
  // The box adds just its 8-byte header to the record.
  EXPECT_EQ(record.size() + 8, entriestest::WriteBox(box).size());
}

// The tail bytes are the chroma format, the luma and chroma depths less 8, and a count of SPS
// extensions, with the unused high bits set. For 4:2:0 at 10 bits that is FC|1, F8|2, F8|2 and 0:
// FDFAFA00. For 4:2:2 the first byte is FC|2 = FE.
INSTANTIATE_TEST_SUITE_P(Streams, AvcConfigFixture,
                         testing::Values(FixtureRow{"h264_bframes.264", "FDF8F800"},
                                         FixtureRow{"entries_baseline.264", ""},
                                         FixtureRow{"entries_1080_420p10.264", "FDFAFA00"},
                                         FixtureRow{"entries_1080_422p.264", "FEF8F800"},
                                         FixtureRow{"entries_1080_422i.264", "FEF8F800"},
                                         FixtureRow{"entries_1080_444p.264", "FFF8F800"}));

// Two sets share an id and differ in width, so the record shows which one was kept. The same sets
// in the 'avc ' form must then give an identical record.
TEST(AvcConfig, LaterSetWithTheSameIdReplacesTheEarlierAndBothFormsAgree) {
  Sps first;
  first.profile = 100;
  first.widthMbs = 20;
  Sps second = first;
  second.widthMbs = 22;
  const Bytes pps = entriestest::PpsNal(0, 0);
  const Bytes annexB = spltest::Concat({entriestest::SpsNal(first), entriestest::SpsNal(second), pps});
  entriestest::TestTree tree;
  CH264SpecificBoxAtom fromAnnexB(&tree.context);
  ASSERT_EQ(0, BuildAvcConfig(fromAnnexB, FourCC("h264"), annexB.data(), static_cast<uint32_t>(annexB.size())));
  const Bytes record = Payload(fromAnnexB);
  // The bytes up to index 7 are read below, so the size is asserted before any of them is touched.
  ASSERT_GT(record.size(), 8u);
  EXPECT_EQ(0xE1, record[5]);  // one SPS
  const Bytes secondNal = entriestest::SpsNal(second);
  const Bytes secondSps(secondNal.begin() + 4, secondNal.end());
  // The SPS starts at byte 8 of the record: five fixed bytes, the SPS count at 5 and its 16-bit
  // length at 6 and 7.
  EXPECT_EQ(Hex(secondSps), Hex(Bytes(record.begin() + 8, record.begin() + 8 + secondSps.size())));
  // 22 macroblocks of 16 are 352 columns. Had the first set been kept, the edge would stand at
  // 320.
  EXPECT_EQ(22u * 16, fromAnnexB.Properties().displayRect[2]);

  const Bytes prefixed = LengthPrefixed(entriestest::SpsNal(second), pps);
  CH264SpecificBoxAtom fromPrefixed(&tree.context);
  ASSERT_EQ(0, BuildAvcConfig(fromPrefixed, FourCC("avc "), prefixed.data(), static_cast<uint32_t>(prefixed.size())));
  // The record must not depend on how the input framed its sets: start codes and 16-bit lengths
  // lead to the same bytes.
  EXPECT_EQ(Hex(record), Hex(Payload(fromPrefixed)));
}

TEST(AvcConfig, BadInputGivesStatus) {
  const Bytes prefixed = LengthPrefixed(entriestest::SpsNal(Sps()), entriestest::PpsNal(0, 0));
  entriestest::TestTree tree;
  // Four kinds of refusal are told apart: -30 for fewer than four bytes in either form, -29 for a
  // null pointer, and -25 both for a length that runs past the data and for an unknown codec.
  struct Row {
    const char* name;
    uint32_t codec;
    const uint8_t* data;
    uint32_t length;
    int32_t status;
  } rows[] = {
      {"avc length past the data", FourCC("avc "), prefixed.data(), static_cast<uint32_t>(prefixed.size() - 1), -25},
      {"avc no bytes", FourCC("avc "), prefixed.data(), 0, -30},
      {"avc one byte", FourCC("avc "), prefixed.data(), 1, -30},
      {"avc two bytes", FourCC("avc "), prefixed.data(), 2, -30},
      {"avc three bytes", FourCC("avc "), prefixed.data(), 3, -30},
      {"h264 three bytes", FourCC("h264"), prefixed.data(), 3, -30},
      {"null", FourCC("h264"), nullptr, 10, -29},
      {"other codec", FourCC("mp4v"), prefixed.data(), static_cast<uint32_t>(prefixed.size()), -25},
  };
  for (const Row& row : rows) {
    CH264SpecificBoxAtom box(&tree.context);
    EXPECT_EQ(row.status, BuildAvcConfig(box, row.codec, row.data, row.length)) << row.name;
    // A refused input must leave no half-built record behind. The null argument asks for the
    // length alone.
    EXPECT_EQ(0u, box.GetPayload(nullptr)) << row.name;
  }
  // A short SPS length: the PPS length is read from inside the SPS.
  Bytes shortSps = prefixed;
  // With 3 as the SPS length, bytes 2 to 4 count as the SPS and bytes 5 and 6 are taken for the
  // PPS length.
  shortSps[1] = 3;
  CH264SpecificBoxAtom box(&tree.context);
  // Only the sign is checked, because the exact status depends on which bytes of the SPS happen to
  // be read as a length.
  EXPECT_LT(BuildAvcConfig(box, FourCC("avc "), shortSps.data(), static_cast<uint32_t>(shortSps.size())), 0);
}

// Each set gets its own id, so none replaces another and the counts really grow. The record keeps
// the SPS count in five bits, at most 31, and the PPS count in eight, at most 255; 32 and 256 are
// the first values that do not fit.
TEST(AvcConfig, TooManyParameterSetsGiveStatus) {
  Bytes many;
  for (uint32_t id = 0; id < 32; ++id) {
    Sps s;
    s.id = id;
    const Bytes nal = entriestest::SpsNal(s);
    many.insert(many.end(), nal.begin(), nal.end());
  }
  entriestest::TestTree tree;
  CH264SpecificBoxAtom box(&tree.context);
  EXPECT_EQ(-25, BuildAvcConfig(box, FourCC("h264"), many.data(), static_cast<uint32_t>(many.size())));
  // One valid SPS leads the data, so the refusal comes from the number of PPS and not from a
  // missing SPS.
  Bytes pps256 = entriestest::SpsNal(Sps());
  for (uint32_t id = 0; id < 256; ++id) {
    const Bytes nal = entriestest::PpsNal(id, 0);
    pps256.insert(pps256.end(), nal.begin(), nal.end());
  }
  EXPECT_EQ(-25, BuildAvcConfig(box, FourCC("h264"), pps256.data(), static_cast<uint32_t>(pps256.size())));
}

TEST(AvcConfig, SetLongerThanItsLengthFieldGivesStatus) {
  Bytes longSps = entriestest::SpsNal(Sps());
  longSps.resize(longSps.size() + 0x10000, 0xFF);  // junk after the fields, no start code
  entriestest::TestTree tree;
  CH264SpecificBoxAtom box(&tree.context);
  // The record stores a set's length in 16 bits, at most 65535. The padding alone is 65536 bytes,
  // so writing the length would cut it.
  EXPECT_EQ(-25, BuildAvcConfig(box, FourCC("h264"), longSps.data(), static_cast<uint32_t>(longSps.size())));
  EXPECT_EQ(0u, box.GetPayload(nullptr));
}

TEST(AvcConfig, ZeroBytesBeforeAStartCodeAreNotPartOfTheSet) {
  const Bytes sps = entriestest::SpsNal(Sps());
  // Two zeros stand before the start code of the PPS and three at the end of the data, so both
  // ways for a set to end are covered.
  const Bytes padded = spltest::Concat({sps, {0, 0}, entriestest::PpsNal(0, 0), {0, 0, 0}});
  entriestest::TestTree tree;
  CH264SpecificBoxAtom box(&tree.context);
  ASSERT_EQ(0, BuildAvcConfig(box, FourCC("h264"), padded.data(), static_cast<uint32_t>(padded.size())));
  const Bytes record = Payload(box);
  // The length field at bytes 6 and 7 must equal the SPS without its 4-byte start code; counting
  // the padding would make it 2 larger.
  EXPECT_EQ(sps.size() - 4, static_cast<size_t>(record[6] << 8 | record[7]));
  // This works because the default Sps gives a record without the chroma tail, which ends in 00 in
  // the fixtures above. A default profile with that tail would break the check even with a correct
  // PPS.
  EXPECT_EQ(0, record.back() == 0 ? 1 : 0) << "the PPS must not end in the padding";
}

TEST(AvcConfig, PspKeepsOnlyTheFirstThreeConstraintFlags) {
  Sps s;
  s.constraints = 0xE3;  // constraint_set0..2 and both reserved bits
  const Bytes nal = entriestest::SpsNal(s);
  // 0xE3 is 1110 0011 in binary. With the PSP setting the top three bits stay, giving 0xE0;
  // without it the byte passes unchanged. Byte 2 of the record is where the constraint flags go.
  // The input has no PPS, and the record is built all the same.
  for (uint32_t psp : {0u, 1u}) {
    entriestest::TestTree tree;
    tree.settings.bISForSonyPSP = psp;
    CH264SpecificBoxAtom box(&tree.context);
    ASSERT_EQ(0, BuildAvcConfig(box, FourCC("h264"), nal.data(), static_cast<uint32_t>(nal.size())));
    EXPECT_EQ(psp ? 0xE0 : 0xE3, Payload(box)[2]);
  }
}

// Without timing in the SPS the rate follows from the coded height: 68 × 16 = 1088 lines give
// 25000 and 30 × 16 = 480 give 30000. With timing, a frame lasts two ticks: 60000 / (2 × 1001) is
// 29.97 frames a second and gives 30000, and 50 / (2 × 1) is 25 and gives 25000.
TEST(AvcConfig, RateFromVuiOrCodedHeight) {
  struct Row {
    uint32_t widthMbs, heightMbs;
    bool timing;
    uint32_t unitsInTick, timeScale;
    uint32_t rate;
  } rows[] = {
      {120, 68, false, 0, 0, 25000},  // 1920x1088
      {45, 30, false, 0, 0, 30000},   // 720x480
      {45, 30, true, 1001, 60000, 30000},
      {20, 15, true, 1, 50, 25000},
  };
  for (const Row& row : rows) {
    Sps s;
    s.widthMbs = row.widthMbs;
    s.heightMapUnits = row.heightMbs;
    // The timing fields are part of the VUI, so that has to be switched on for them to be written
    // at all.
    s.vui = row.timing;
    s.timing = row.timing;
    s.unitsInTick = row.unitsInTick;
    s.timeScale = row.timeScale;
    const Bytes nal = entriestest::SpsNal(s);
    entriestest::TestTree tree;
    CH264SpecificBoxAtom box(&tree.context);
    // FillFromSps is called directly here and takes the NAL with its start code still in front.
    ASSERT_EQ(0, box.FillFromSps(nal.data(), static_cast<uint32_t>(nal.size())));
    EXPECT_EQ(row.rate, box.GetRate()) << row.widthMbs << "x" << row.heightMbs;
  }
}

// An idc of 255 means that the ratio is spelled out in the two sar fields, and 14 is the table
// entry for 4:3. An unspecified (0), reserved (200) or absent ratio falls back to 1:1, and so does
// a written one with a zero side, as in 0:5.
TEST(AvcConfig, SampleAspectRatio) {
  struct Row {
    bool present;
    uint32_t idc, sarW, sarH;
    uint16_t w, h;
  } rows[] = {{true, 255, 4, 3, 4, 3}, {true, 14, 0, 0, 4, 3}, {true, 0, 0, 0, 1, 1},
              {true, 200, 0, 0, 1, 1}, {false, 0, 0, 0, 1, 1}, {true, 255, 0, 5, 1, 1}};
  for (const Row& row : rows) {
    Sps s;
    s.vui = true;
    s.aspect = row.present;
    s.aspectIdc = row.idc;
    s.sar[0] = row.sarW;
    s.sar[1] = row.sarH;
    const Bytes nal = entriestest::SpsNal(s);
    entriestest::TestTree tree;
    CH264SpecificBoxAtom box(&tree.context);
    ASSERT_EQ(0, box.FillFromSps(nal.data(), static_cast<uint32_t>(nal.size())));
    EXPECT_EQ(row.w, box.Properties().sarWidth) << row.idc;
    EXPECT_EQ(row.h, box.Properties().sarHeight) << row.idc;
  }
}

// The coded size is 120 × 16 = 1920 by 68 × 16 = 1088. In the first row 4 units of 2 lines remove
// 8, leaving 1080. With fields, 34 map units count double, 34 × 2 × 16 = 1088, and 2 units of 4
// lines again remove 8. The last row would remove 600 × 2 = 1200 of 1088 lines, so the full height
// stays.
TEST(AvcConfig, CroppingUsesTheCropUnitsOfTheChromaFormat) {
  struct Row {
    uint32_t profile, chroma;
    bool frameMbsOnly;
    uint32_t heightMapUnits, cropBottom, cropRight;
    uint32_t width, height;
  } rows[] = {
      {100, 1, true, 68, 4, 0, 1920, 1080},   // 4:2:0: 2 lines per unit
      {122, 2, true, 68, 8, 0, 1920, 1080},   // 4:2:2: 1 line, 2 columns per unit
      {244, 3, true, 68, 8, 8, 1912, 1080},   // 4:4:4: 1 by 1
      {100, 1, false, 34, 2, 0, 1920, 1080},  // fields: 4 lines per unit
      {100, 0, true, 68, 8, 4, 1916, 1080},   // monochrome: 1 column, 1 line
      {100, 1, true, 68, 600, 0, 1920, 1088}, // crop beyond the picture is ignored
  };
  for (const Row& row : rows) {
    Sps s;
    s.profile = row.profile;
    s.chromaFormat = row.chroma;
    s.widthMbs = 120;
    s.heightMapUnits = row.heightMapUnits;
    s.frameMbsOnly = row.frameMbsOnly;
    // Index 1 is the right edge and index 3 the bottom, both counted in crop units rather than
    // pixels.
    s.crop[1] = row.cropRight;
    s.crop[3] = row.cropBottom;
    const Bytes nal = entriestest::SpsNal(s);
    entriestest::TestTree tree;
    CH264SpecificBoxAtom box(&tree.context);
    ASSERT_EQ(0, box.FillFromSps(nal.data(), static_cast<uint32_t>(nal.size()))) << row.profile;
    const auto& r = box.Properties().displayRect;
    EXPECT_EQ(row.width, r[2] - r[0]) << row.profile << "/" << row.chroma;
    EXPECT_EQ(row.height, r[3] - r[1]) << row.profile << "/" << row.chroma;
  }
}

TEST(AvcConfig, ReadBackGivesTheSameValuesAndLengthPrefixedSets) {
  const Bytes stream = entriestest::ReadFixture("h264_bframes.264");
  entriestest::TestTree tree;
  CH264SpecificBoxAtom built(&tree.context);
  ASSERT_EQ(0, BuildAvcConfig(built, FourCC("h264"), stream.data(), static_cast<uint32_t>(stream.size())));
  Bytes box = entriestest::WriteBox(built);
  CH264SpecificBoxAtom read(&tree.context);
  ASSERT_EQ(0, entriestest::ReadBox(box, read));
  // Profile, rate and size have to come from the record itself, since `read` never sees the
  // stream.
  EXPECT_EQ(built.Properties().profileIndication, read.Properties().profileIndication);
  EXPECT_EQ(built.GetRate(), read.GetRate());
  EXPECT_EQ(built.Properties().displayRect[3], read.Properties().displayRect[3]);
  EXPECT_EQ(Hex(box), Hex(entriestest::WriteBox(read)));  // written back unchanged

  // lengthSizeMinusOne 1: the payload is each set behind a 2-byte length.
  box[8 + 4] = 0xFD;
  CH264SpecificBoxAtom twoByte(&tree.context);
  ASSERT_EQ(0, entriestest::ReadBox(box, twoByte));
  const Bytes sets = Payload(twoByte);
  // In the written box the 8-byte header comes before the record, so the SPS length sits at 8 + 6.
  const uint32_t spsLength = box[8 + 6] << 8 | box[8 + 7];
  ASSERT_GT(sets.size(), spsLength + 2u);
  // The payload now opens with the SPS length and no longer with the record's fixed fields.
  EXPECT_EQ(spsLength, static_cast<uint32_t>(sets[0] << 8 | sets[1]));
  // The two low bits of 0xFD are 01; the six above them are reserved ones.
  EXPECT_EQ(1u, twoByte.GetLengthSizeMinusOne());

  // Every record truncated before its last set ends (box size adjusted) gives a status, never
  // an over-read; the chroma tail is optional.
  for (size_t keep = 8; keep < box.size() - 4; ++keep) {
    Bytes cut(box.begin(), box.begin() + keep);
    // The size field must match the cut, so that the refusal comes from the missing bytes and not
    // from a box larger than its data. The low byte is enough while the box stays under 256 bytes.
    cut[3] = static_cast<uint8_t>(keep);
    CH264SpecificBoxAtom partial(&tree.context);
    EXPECT_LT(entriestest::ReadBox(cut, partial), 0) << keep;
  }
}

TEST(AvcConfig, AllocationFailureGivesNoMemory) {
  const Bytes stream = spltest::Concat({entriestest::SpsNal(Sps()), entriestest::PpsNal(0, 0)});
  entriestest::TestTree tree;
  // Each round makes the k-th allocation fail, so a larger k moves the failure deeper into the
  // builder. The first round in which no allocation was hit has got through them all, must
  // succeed, and ends the loop.
  for (uint64_t k = 1; k < 50; ++k) {
    // The box is made before the failure is armed, so the count covers the builder's allocations
    // and not the constructor's.
    CH264SpecificBoxAtom box(&tree.context);
    int32_t status;
    {
      testsupport::ScopedAllocationFailure fail(k);
      status = BuildAvcConfig(box, FourCC("h264"), stream.data(), static_cast<uint32_t>(stream.size()));
      if (!testsupport::AllocationFailureHit()) {
        EXPECT_EQ(0, status);
        break;
      }
    }
    // By now the failure scope has closed, so the test framework can allocate freely for its
    // message.
    EXPECT_EQ(-29, status) << k;
  }
}

}  // namespace
