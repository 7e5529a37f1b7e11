// Fragment boxes written byte-exact (fields typed from ISO/IEC 14496-12 8.8) and read back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "boxes/fragments/fragment_flags.h"
#include "boxes/fragments/movie_extends_header_atom.h"
#include "boxes/fragments/movie_fragment_header_atom.h"
#include "boxes/fragments/movie_fragment_random_access_offset_atom.h"
#include "boxes/fragments/sub_sample_information_atom.h"
#include "boxes/fragments/track_extends_atom.h"
#include "boxes/fragments/track_fragment_decode_time_atom.h"
#include "boxes/fragments/track_fragment_header_atom.h"
#include "boxes/fragments/track_fragment_random_access_atom.h"
#include "boxes/fragments/track_fragment_run_atom.h"
#include "boxes/fragments/trick_play_box.h"
#include "test_support.h"

using namespace mp4box;
using namespace boxtest;

namespace {

using BoxPtr = std::unique_ptr<CMP4BaseAtom>;
using Make = std::function<BoxPtr(const MP4TreeContext*)>;

// One row of the round-trip table. Both factories take the tree context because a box is
// constructed with it, so the boxes are made inside the running test and not while the table is
// filled.
struct BoxCase {
  const char* name;
  Make build;  // the box filled through its interface
  Make blank;  // an empty box of the same class, to read into
  const char* hex;
};

// Returns a factory for an empty T and hands the new box to the caller. It also serves as the
// builder in the "trik empty" row, where a box with nothing added is written.
template <class T>
Make Blank() {
  return [](const MP4TreeContext* c) { return BoxPtr(new T(c)); };
}

// Builds a 'tfhd' for track 2 and lets `fill` set the optional fields. Most rows call only a value
// setter and expect its flag in the bytes, so the setter itself must raise the flag:
// SetDefaultSampleDuration(3003) alone gives flags 0x8.
Make Tfhd(std::function<void(CTrackFragmentHeaderAtom&)> fill) {
  // `fill` is captured by value because the returned factory runs long after this function's
  // argument is gone.
  return [fill](const MP4TreeContext* c) {
    auto* box = new CTrackFragmentHeaderAtom(c);
    box->SetTrackID(2);
    fill(*box);
    return BoxPtr(box);
  };
}

// Two samples: a sync sample and a non-sync sample (by default larger and shown 6006 ticks late).
Make Trun(uint32_t flags, uint32_t secondOffset = 6006, uint32_t secondSize = 200, bool factor = false) {
  return [=](const MP4TreeContext* c) {
    auto* box = new CTrackFragmentRunAtom(c);
    // These flags alone choose what is written. SetDataOffset and AddSample below must leave them
    // as they are: Trun(0) is given an offset and two full samples, yet its row expects a bare
    // 16-byte box with just the count.
    box->SetFlags(flags);
    box->SetDataOffset(100);
    box->AddSample({3003, 100, kSampleFlagsSync, 0});
    box->AddSample({3003, secondSize, kSampleFlagsNonSync, secondOffset});
    // Comes after the samples, since it decides from their values which fields can go. With equal
    // durations and sizes, offsets 0 and only the first flags different, what remains is 0x5: data
    // offset and first_sample_flags.
    if (factor) box->FactorDefaults();
    return BoxPtr(box);
  };
}

// An entry is braced with the moof offset first and the time second, but the box stores the time
// first: {0x1000, 0x2000, 1, 1, 1} is written as 00002000 00001000 01 01 01. The last number is
// the sample number.
Make Tfra(std::vector<RandomAccessEntry> entries) {
  return [=](const MP4TreeContext* c) {
    auto* box = new CTrackFragmentRandomAccessAtom(c);
    box->SetTrackID(1);
    for (const RandomAccessEntry& e : entries) box->AddEntry(e);
    return BoxPtr(box);
  };
}

// `sample` is an absolute sample number; the box writes the distance from the entry before it, so
// samples 1 and 4 appear as deltas 1 and 3.
struct SubSampleEntry {
  uint64_t sample;
  std::vector<uint32_t> sizes;
};

// Entries may come in any order and may repeat a sample. {7, {1}}, {3, {2}}, {3, {4}} becomes
// sample 3 with sizes 2 and 4, then sample 7 with delta 4. A sample with a single sub-sample is
// written with count 0 and without its size, as the {2, {100}} row shows.
Make Subs(std::vector<SubSampleEntry> entries) {
  return [=](const MP4TreeContext* c) {
    auto* box = new CSubSampleInformationAtom(c);
    for (const SubSampleEntry& e : entries) {
      // This check runs when the test calls the factory, so a refused entry is reported under the
      // row being tested.
      EXPECT_EQ(box->AddEntry(e.sample, static_cast<uint16_t>(e.sizes.size()), e.sizes.data()), 0);
    }
    return BoxPtr(box);
  };
}

// Each hex text starts with the 32-bit box size, which counts itself, then the type, then one
// version byte and three flag bytes. Spaces only group the fields. The same text is both the
// expected output and the input for reading, so it has to be the exact form the writer chooses.
const BoxCase kBoxes[] = {
    {"trex", [](const MP4TreeContext* c) {
       auto* box = new CTrackExtendsAtom(c);
       // Only the track is set. The second 00000001 in the expected bytes is the sample
       // description index a new box starts with; the default duration, size and flags start at 0,
       // which is what ResolveSamples assumes.
       box->SetTrackID(1);
       return BoxPtr(box);
     }, Blank<CTrackExtendsAtom>(),
     "00000020 74726578 00000000 00000001 00000001 00000000 00000000 00000000"},
    {"mfhd", [](const MP4TreeContext* c) {
       auto* box = new CMovieFragmentHeaderAtom(c);
       box->SetSequenceNumber(7);
       return BoxPtr(box);
     }, Blank<CMovieFragmentHeaderAtom>(), "00000010 6D666864 00000000 00000007"},
    {"mfro", [](const MP4TreeContext* c) {
       auto* box = new CMovieFragmentRandomAccessOffsetAtom(c);
       box->SetMfraSize(0x1234);
       return BoxPtr(box);
     }, Blank<CMovieFragmentRandomAccessOffsetAtom>(), "00000010 6D66726F 00000000 00001234"},
    {"mehd v1", [](const MP4TreeContext* c) {
       auto* box = new CMovieExtendsHeaderAtom(c);
       // A duration of 1 would fit 32 bits, but a new 'mehd' keeps its 64-bit form, giving 20
       // bytes instead of 16.
       box->SetFragmentDuration(1);
       return BoxPtr(box);
     }, Blank<CMovieExtendsHeaderAtom>(), "00000014 6D656864 01000000 0000000000000001"},
    {"mehd v0 as read from a file", [](const MP4TreeContext* c) {
       auto* box = new CMovieExtendsHeaderAtom(c);
       // Version 0 has to be asked for here. It leaves 32 bits for the duration, and 0xFFFFFFFF is
       // the largest value that fits.
       box->SetVersion(0);
       box->SetFragmentDuration(0xFFFFFFFFu);
       return BoxPtr(box);
     }, Blank<CMovieExtendsHeaderAtom>(), "00000010 6D656864 00000000 FFFFFFFF"},

    {"tfdt v0", [](const MP4TreeContext* c) {
       auto* box = new CTrackFragmentDecodeTimeAtom(c);
       // The last time that fits 32 bits, so the box stays at version 0 and 16 bytes.
       box->SetBaseMediaDecodeTime(0xFFFFFFFFu);
       return BoxPtr(box);
     }, Blank<CTrackFragmentDecodeTimeAtom>(), "00000010 74666474 00000000 FFFFFFFF"},
    {"tfdt v1 once the time needs 64 bits", [](const MP4TreeContext* c) {
       auto* box = new CTrackFragmentDecodeTimeAtom(c);
       // One tick more than the row above: the box moves to version 1 by itself and grows by four
       // bytes. 'mehd' differs, as it does not leave version 0 for a larger value.
       box->SetBaseMediaDecodeTime(0x100000000ull);
       return BoxPtr(box);
     }, Blank<CTrackFragmentDecodeTimeAtom>(), "00000014 74666474 01000000 0000000100000000"},
    {"tfdt v1 as read from a file stays v1", [](const MP4TreeContext* c) {
       auto* box = new CTrackFragmentDecodeTimeAtom(c);
       // A version already set to 1 must survive a small time. Otherwise a file's 20-byte box
       // would shrink to 16 bytes when written again.
       box->SetVersion(1);
       box->SetBaseMediaDecodeTime(5);
       return BoxPtr(box);
     }, Blank<CTrackFragmentDecodeTimeAtom>(), "00000014 74666474 01000000 0000000000000005"},

    {"tfhd track only", Tfhd([](CTrackFragmentHeaderAtom&) {}), Blank<CTrackFragmentHeaderAtom>(),
     "00000010 74666864 00000000 00000002"},
    {"tfhd 0x1", Tfhd([](CTrackFragmentHeaderAtom& b) { b.SetBaseDataOffset(0x100000000ull); }),
     Blank<CTrackFragmentHeaderAtom>(), "00000018 74666864 00000001 00000002 0000000100000000"},
    {"tfhd 0x2", Tfhd([](CTrackFragmentHeaderAtom& b) { b.SetSampleDescriptionIndex(1); }),
     Blank<CTrackFragmentHeaderAtom>(), "00000014 74666864 00000002 00000002 00000001"},
    {"tfhd 0x8", Tfhd([](CTrackFragmentHeaderAtom& b) { b.SetDefaultSampleDuration(3003); }),
     Blank<CTrackFragmentHeaderAtom>(), "00000014 74666864 00000008 00000002 00000BBB"},
    {"tfhd 0x10", Tfhd([](CTrackFragmentHeaderAtom& b) { b.SetDefaultSampleSize(1000); }),
     Blank<CTrackFragmentHeaderAtom>(), "00000014 74666864 00000010 00000002 000003E8"},
    {"tfhd 0x20", Tfhd([](CTrackFragmentHeaderAtom& b) { b.SetDefaultSampleFlags(kSampleFlagsNonSync); }),
     Blank<CTrackFragmentHeaderAtom>(), "00000014 74666864 00000020 00000002 01010000"},
    {"tfhd 0x10000 duration is empty", Tfhd([](CTrackFragmentHeaderAtom& b) { b.SetFlags(kTfhdDurationIsEmpty); }),
     Blank<CTrackFragmentHeaderAtom>(), "00000010 74666864 00010000 00000002"},
    {"tfhd all, base is moof", Tfhd([](CTrackFragmentHeaderAtom& b) {
       // The setters that follow must add their bits to this one: 0x20000 with 0x1, 0x2, 0x8, 0x10
       // and 0x20 gives 0x2003B. The optional fields follow in the order of their flag bits.
       b.SetFlags(kTfhdDefaultBaseIsMoof);
       b.SetBaseDataOffset(0x100000000ull);
       b.SetSampleDescriptionIndex(1);
       b.SetDefaultSampleDuration(3003);
       b.SetDefaultSampleSize(1000);
       b.SetDefaultSampleFlags(kSampleFlagsNonSync);
     }), Blank<CTrackFragmentHeaderAtom>(),
     "00000028 74666864 0002003B 00000002 0000000100000000 00000001 00000BBB 000003E8 01010000"},

    {"trun no field", Trun(0), Blank<CTrackFragmentRunAtom>(), "00000010 7472756E 00000000 00000002"},
    {"trun 0x1", Trun(0x1), Blank<CTrackFragmentRunAtom>(), "00000014 7472756E 00000001 00000002 00000064"},
    {"trun 0x4", Trun(kTrunNewRunFlags, 0, 100, true), Blank<CTrackFragmentRunAtom>(),
     "00000018 7472756E 00000005 00000002 00000064 02000000"},
    {"trun 0x100", Trun(0x100), Blank<CTrackFragmentRunAtom>(),
     "00000018 7472756E 00000100 00000002 00000BBB 00000BBB"},
    {"trun 0x200", Trun(0x200), Blank<CTrackFragmentRunAtom>(),
     "00000018 7472756E 00000200 00000002 00000064 000000C8"},
    {"trun 0x400", Trun(0x400), Blank<CTrackFragmentRunAtom>(),
     "00000018 7472756E 00000400 00000002 02000000 01010000"},
    {"trun 0x800", Trun(0x800), Blank<CTrackFragmentRunAtom>(),
     "00000018 7472756E 00000800 00000002 00000000 00001776"},
    {"trun all", Trun(0xF01), Blank<CTrackFragmentRunAtom>(),
     "00000034 7472756E 00000F01 00000002 00000064"
     " 00000BBB 00000064 02000000 00000000  00000BBB 000000C8 01010000 00001776"},
    {"trun negative offset is version 1", Trun(0x800, static_cast<uint32_t>(-3003)),
     Blank<CTrackFragmentRunAtom>(), "00000018 7472756E 01000800 00000002 00000000 FFFFF445"},

    {"trik level cut to six bits", [](const MP4TreeContext* c) {
       auto* box = new CTrickPlayBox(c);
       // The first number goes to the top two bits and the level to the low six. 70 is cut to 70 &
       // 63 = 6, so the byte is 2 << 6 | 6 = 0x86. Without the cut, the level would spill into the
       // top bits.
       box->AddEntry(2, 70);
       box->AddEntry(1, 0);
       // Both parts at their largest value, giving 0xFF. The box has no count field: 12 bytes of
       // header and three entries make the size 0x0F.
       box->AddEntry(3, 63);
       return BoxPtr(box);
     }, Blank<CTrickPlayBox>(), "0000000F 7472696B 00000000 86 40 FF"},
    {"trik empty", Blank<CTrickPlayBox>(), Blank<CTrickPlayBox>(), "0000000C 7472696B 00000000"},

    {"subs samples 1 and 4: deltas 1 and 3, 8-byte records", Subs({{1, {10, 20, 30}}, {4, {40, 50, 60}}}),
     Blank<CSubSampleInformationAtom>(),
     "0000004C 73756273 00000000 00000002"
     "  00000001 0003  000A 00 00 00000000  0014 00 00 00000000  001E 00 00 00000000"
     "  00000003 0003  0028 00 00 00000000  0032 00 00 00000000  003C 00 00 00000000"},
    {"subs size 70000: version 1, every size in 32 bits", Subs({{1, {5}}, {2, {70000, 5}}}),
     Blank<CSubSampleInformationAtom>(),
     "00000030 73756273 01000000 00000002  00000001 0000"
     "  00000001 0002  00011170 00 00 00000000  00000005 00 00 00000000"},
    {"subs one sub-sample: count 0", Subs({{2, {100}}}), Blank<CSubSampleInformationAtom>(),
     "00000016 73756273 00000000 00000001 00000002 0000"},
    {"subs added in two calls, listed in sample order", Subs({{7, {1}}, {3, {2}}, {3, {4}}}),
     Blank<CSubSampleInformationAtom>(),
     "0000002C 73756273 00000000 00000002  00000003 0002  0002 00 00 00000000  0004 00 00 00000000"
     "  00000004 0000"},

    {"tfra v0: 11-byte entries", Tfra({{0x1000, 0x2000, 1, 1, 1}}), Blank<CTrackFragmentRandomAccessAtom>(),
     "00000023 74667261 00000000 00000001 00000000 00000001  00002000 00001000 01 01 01"},
    {"tfra v0 up to 0xFFFFFFFF", Tfra({{0xFFFFFFFFull, 0xFFFFFFFFull, 1, 1, 1}}),
     Blank<CTrackFragmentRandomAccessAtom>(),
     "00000023 74667261 00000000 00000001 00000000 00000001  FFFFFFFF FFFFFFFF 01 01 01"},
    {"tfra v1 by time: 19-byte entries", Tfra({{0x1000, 0x100000000ull, 1, 1, 1}}),
     Blank<CTrackFragmentRandomAccessAtom>(),
     "0000002B 74667261 01000000 00000001 00000000 00000001  0000000100000000 0000000000001000 01 01 01"},
    {"tfra v1 by offset", Tfra({{0x100000000ull, 0x2000, 1, 1, 1}}), Blank<CTrackFragmentRandomAccessAtom>(),
     "0000002B 74667261 01000000 00000001 00000000 00000001  0000000000002000 0000000100000000 01 01 01"},
    {"tfra v1 holds every entry wide", Tfra({{0x1000, 0x2000, 1, 1, 1}, {0x1000, 0xFFFFFFFFull, 1, 1, 2},
                                             {0x100000000ull, 0x100000000ull, 1, 1, 3}}),
     Blank<CTrackFragmentRandomAccessAtom>(),
     "00000051 74667261 01000000 00000001 00000000 00000003"
     "  0000000000002000 0000000000001000 01 01 01"
     "  00000000FFFFFFFF 0000000000001000 01 01 02"
     "  0000000100000000 0000000100000000 01 01 03"},
    {"tfra sample number 300 widens its field", Tfra({{0x1000, 0x2000, 1, 1, 300}}),
     Blank<CTrackFragmentRandomAccessAtom>(),
     "00000024 74667261 00000000 00000001 00000001 00000001  00002000 00001000 01 01 012C"},
};

class FragmentBoxTable : public testing::TestWithParam<BoxCase> {};

// Writes the built box and compares it with the hex, then reads the hex into a blank box and
// writes that again.
TEST_P(FragmentBoxTable, WritesExactBytesAndReadsThemBack) {
  // Declared before the boxes so that it is destroyed after them, since they are made with a
  // pointer to its context.
  Tree tree;
  const BoxCase& c = GetParam();
  BoxPtr box = c.build(&tree.context);
  int32_t status = 0;
  const std::vector<uint8_t> bytes = Serialize(*box, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Hex(bytes), Strip(c.hex));
  // The reported size must follow a change of version or field width; for the 'tfdt' row that
  // needs 64 bits it is 20 and not 16.
  EXPECT_EQ(box->GetSize(), bytes.size());

  BoxPtr read = c.blank(&tree.context);
  // Reads the expected hex and not the bytes just written, so a fault in writing cannot hide one
  // in reading.
  ASSERT_EQ(ReadBox(FromHex(c.hex), *read), 0);
  // The count covers the header as well as the payload, 16 for the 'mfhd' row, and shows that
  // nothing in the box was left unread.
  EXPECT_EQ(read->GetBytesRead(), bytes.size());
  // Writing again proves that version, flags and field widths were kept and not chosen afresh from
  // the values.
  EXPECT_EQ(Hex(Serialize(*read, &status)), Strip(c.hex));
  EXPECT_EQ(status, 0);
}

// CaseName replaces each character that is not a letter or digit by '_', as GoogleTest requires.
// Row names must stay distinct after that, so two names must not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Fragment, FragmentBoxTable, testing::ValuesIn(kBoxes),
                         CaseName<BoxCase>);

TEST(FragmentBoxes, ReadValuesMatchTheFields) {
  Tree tree;
  // Flags 0x5 announce a data offset and first_sample_flags and nothing per sample, so the count
  // is 2 while the entry list stays empty. Callers must check for that before indexing entries.
  CTrackFragmentRunAtom run(&tree.context);
  ASSERT_EQ(ReadBox(FromHex("00000018 7472756E 00000005 00000002 00000064 02000000"), run), 0);
  EXPECT_EQ(run.GetSampleCount(), 2u);
  EXPECT_EQ(run.GetDataOffset(), 100);
  EXPECT_EQ(run.GetFirstSampleFlags(), kSampleFlagsSync);
  EXPECT_TRUE(run.GetEntries().empty());  // nothing per sample: the values are defaults

  CTrackFragmentRunAtom full(&tree.context);
  ASSERT_EQ(ReadBox(FromHex("00000020 7472756E 00000704 00000001 02000000 00000BBB 00000064 01010000"), full), 0);
  ASSERT_EQ(full.GetEntries().size(), 1u);
  // Flags 0x704 carry both first_sample_flags (02000000) and flags per sample (01010000). The
  // first entry ends up with the former, so the sync value is expected here and not the entry's
  // own.
  EXPECT_EQ(full.GetEntries()[0], (TrackRunEntry{3003, 100, kSampleFlagsSync, 0}));
  EXPECT_EQ(full.GetTotalSize(), 100u);

  CTrackFragmentRandomAccessAtom index(&tree.context);
  ASSERT_EQ(ReadBox(FromHex("00000024 74667261 00000000 00000001 00000001 00000001 00002000 00001000 01 01 012C"),
                    index),
            0);
  ASSERT_EQ(index.GetEntries().size(), 1u);
  EXPECT_EQ(index.GetEntries()[0].sampleNumber, 300u);
  EXPECT_EQ(index.GetEntries()[0].time, 0x2000u);
  EXPECT_EQ(index.GetEntries()[0].moofOffset, 0x1000u);
  // This is the stored width code, one less than the number of bytes: code 1 means two bytes,
  // which is what 300 = 0x012C needs.
  EXPECT_EQ(index.GetLengthSizeOfSampleNum(), 1);
}

struct OverrunCase {
  const char* name;
  Make blank;
  const char* hex;
};

// A read must stop at the end of the box whatever its counts and flags promise. The huge counts
// matter most: the 'tfra' row asks for 28 bytes per entry, and 28 times 2^32-1 does not fit 32
// bits, so a length check done in that width could be fooled.
TEST(FragmentBoxes, CountsAndFieldsPastTheBoxEndGiveOverrun) {
  const OverrunCase cases[] = {
      {"trun count 3, two entries", Blank<CTrackFragmentRunAtom>(),
       "00000018 7472756E 00000100 00000003 00000BBB 00000BBB"},
      {"trun count 2^32-1, no entry", Blank<CTrackFragmentRunAtom>(), "00000010 7472756E 00000100 FFFFFFFF"},
      {"trun data offset missing", Blank<CTrackFragmentRunAtom>(), "00000010 7472756E 00000001 00000000"},
      {"tfra count 2, one entry", Blank<CTrackFragmentRandomAccessAtom>(),
       "00000023 74667261 00000000 00000001 00000000 00000002 00002000 00001000 010101"},
      {"tfra count 2^32-1, v1", Blank<CTrackFragmentRandomAccessAtom>(),
       "00000018 74667261 01000000 00000001 0000003F FFFFFFFF"},
      {"trex short", Blank<CTrackExtendsAtom>(), "0000001C 74726578 00000000 00000001 00000001 00000000 00000000"},
      {"tfhd default missing", Blank<CTrackFragmentHeaderAtom>(), "00000010 74666864 00000008 00000002"},
      {"mehd v1 with 32 bits", Blank<CMovieExtendsHeaderAtom>(), "00000010 6D656864 01000000 00000001"},
      {"tfdt v1 with 32 bits", Blank<CTrackFragmentDecodeTimeAtom>(), "00000010 74666474 01000000 00000001"},
      {"tfdt empty", Blank<CTrackFragmentDecodeTimeAtom>(), "0000000C 74666474 00000000"},
      {"mfhd empty", Blank<CMovieFragmentHeaderAtom>(), "0000000C 6D666864 00000000"},
      {"mfro empty", Blank<CMovieFragmentRandomAccessOffsetAtom>(), "0000000C 6D66726F 00000000"},
      {"subs count 2, one entry", Blank<CSubSampleInformationAtom>(),
       "00000016 73756273 00000000 00000002 00000001 0000"},
      {"subs two records, one there", Blank<CSubSampleInformationAtom>(),
       "00000020 73756273 00000000 00000001 00000001 0002 0001 00 00 00000000"},
      {"subs v1 record with a 16-bit size", Blank<CSubSampleInformationAtom>(),
       "00000016 73756273 01000000 00000001 00000001 0001 0001 00 00 00000000"},
      {"subs empty", Blank<CSubSampleInformationAtom>(), "0000000C 73756273 00000000"},
  };
  Tree tree;
  for (const OverrunCase& c : cases) {
    BoxPtr box = c.blank(&tree.context);
    // EXPECT with the row's name lets the loop go on and report every failing row in one run.
    EXPECT_EQ(ReadBox(FromHex(c.hex), *box), kOverrun) << c.name;
  }
}

TEST(FragmentBoxes, SubSampleEntriesThatCannotBeWrittenAreRefusedWithNothingChanged) {
  Tree tree;
  CSubSampleInformationAtom box(&tree.context);
  // 65535 is the highest count the 16-bit field can hold, so sample 1 is full after one call.
  const std::vector<uint32_t> sizes(UINT16_MAX, 1);
  ASSERT_EQ(box.AddEntry(1, UINT16_MAX, sizes.data()), 0);
  // Kept to compare against after the three refused calls below.
  const std::vector<uint8_t> before = Serialize(box);
  // The 65536th sub-sample of sample 1 would wrap its 16-bit count.
  const uint32_t large = 70000;
  EXPECT_EQ(box.AddEntry(1, 1, &large), kInvalid);
  // A sample more than 2^32 - 1 after the one before it has no 32-bit delta.
  EXPECT_EQ(box.AddEntry(1 + 0x100000000ull, 1, &large), kInvalid);
  // A null pointer is refused only because the count is 1; with count 0 it is accepted further
  // down.
  EXPECT_EQ(box.AddEntry(2, 1, nullptr), kNullArgument);
  EXPECT_EQ(Hex(Serialize(box)), Hex(before));
  // The refused size 70000 would have needed version 1, so a version raised before the refusal
  // would show here.
  EXPECT_EQ(box.GetVersion(), 0);
  EXPECT_EQ(box.GetSamples().size(), 1u);
  // Up to the limit the delta still fits, and a sample without sub-samples is listed.
  EXPECT_EQ(box.AddEntry(0x100000000ull, 0, nullptr), 0);
  // Sample 0x100000000 lies exactly 0xFFFFFFFF after sample 1, the largest delta. The refused
  // 0x100000001 was one further.
  EXPECT_EQ(box.GetSamples().size(), 2u);

  // Sample numbers must ascend when read.
  CSubSampleInformationAtom read(&tree.context);
  // The second entry has delta 0, which would list sample 1 twice.
  EXPECT_EQ(ReadBox(FromHex("0000001C 73756273 00000000 00000002 00000001 0000 00000000 0000"), read), kInvalid);
  // The valid first entry must not remain after the failed read.
  EXPECT_TRUE(read.GetSamples().empty());
}

TEST(FragmentBoxes, MovieExtendsHeaderFromDecodeClocks) {
  // Clock values count 10,000,000 ticks per second, so that timescale returns them unchanged. At
  // 90000, 72000000001 becomes 72000000001 * 90000 / 10000000 = 648000000.009, and the fraction is
  // dropped. For INT64_MAX the product exceeds 64 bits although the result fits, so the
  // multiplication needs more room than that.
  struct Case {
    int64_t clock;
    uint32_t timescale;
    uint64_t duration;
  };
  // 72,000,000,001 in single precision would be 72,000,004,096.
  const Case cases[] = {{4294967296, 10000000, 4294967296ull},
                        {72000000001, 10000000, 72000000001ull},
                        {72000000001, 90000, 648000000ull},
                        {INT64_MAX, 10000000, uint64_t(INT64_MAX)},
                        {0, 600, 0}};
  Tree tree;
  for (const Case& c : cases) {
    CMovieExtendsHeaderAtom mehd(&tree.context);
    ASSERT_EQ(mehd.SetDurationFromClock(c.clock, c.timescale), 0);
    EXPECT_EQ(mehd.GetFragmentDuration(), c.duration) << c.clock;
    const std::vector<uint8_t> bytes = Serialize(mehd);
    // Twelve bytes of size, type, version and flags, then the 64-bit duration; byte 8 is therefore
    // the version.
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(bytes[8], 1);  // version 1 however small the value
    CMovieExtendsHeaderAtom read(&tree.context);
    ASSERT_EQ(ReadBox(bytes, read), 0);
    EXPECT_EQ(read.GetFragmentDuration(), c.duration);
  }
  CMovieExtendsHeaderAtom mehd(&tree.context);
  EXPECT_EQ(mehd.SetDurationFromClock(-1, 1000), kInvalid);
  // About 9.2e18 * 4.3e9 / 1e7 is near 4e21, beyond the 1.8e19 that 64 bits can hold, so it must
  // be refused and not wrapped.
  EXPECT_EQ(mehd.SetDurationFromClock(INT64_MAX, 0xFFFFFFFFu), kInvalid);
  // A version 0 box read from a file cannot take a longer duration.
  CMovieExtendsHeaderAtom old(&tree.context);
  ASSERT_EQ(ReadBox(FromHex("00000010 6D656864 00000000 00000001"), old), 0);
  old.SetFragmentDuration(0x100000000ull);
  // The refusal is looked for when the size is calculated, so whoever writes such a box has to
  // check that status.
  EXPECT_EQ(old.CalculateSize(), kInvalid);
}

}  // namespace
