// The fragment containers as the fragmented writer uses them: a 'moof' filled, finalized,
// sized and given its data offsets; 'mvex' and 'mfra' built at start and finish; reading them
// back; the per-sample flag values; allocation failures.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "boxes/fragments/fragment_flags.h"
#include "boxes/fragments/movie_extends_atom.h"
#include "boxes/fragments/movie_extends_header_atom.h"
#include "boxes/fragments/movie_fragment_atom.h"
#include "boxes/fragments/movie_fragment_random_access_atom.h"
#include "boxes/fragments/track_extends_atom.h"
#include "boxes/fragments/track_fragment_atom.h"
#include "boxes/fragments/track_fragment_random_access_atom.h"
#include "boxes/fragments/track_fragment_run_atom.h"
#include "boxes/movie/free_space_atom.h"
#include "support/alloc_fail.h"
#include "test_support.h"
#include "test_support.h"

using namespace mp4box;
using namespace boxtest;

namespace {

const uint32_t kVide = FourCC("vide");
const uint32_t kSoun = FourCC("soun");

// One audio fragment of two samples with its decode time and 'sdtp', finalized and sized,
// data offsets set.
int32_t BuildAudioFragment(CMovieFragmentAtom& moof, uint64_t mediaDataHeaderSize) {
  // Each step runs only while status is not negative, so the first failure is what gets returned,
  // and traf, run and dependency are not dereferenced while still null.
  int32_t status = moof.Init();
  if (status >= 0) status = moof.SetSequenceNumber(1);
  CTrackFragmentAtom* traf = nullptr;
  if (status >= 0) status = moof.AddTrackFragment(1, &traf);
  if (status >= 0) status = traf->SetDecodeTime(0x12345);
  CTrackFragmentRunAtom* run = nullptr;
  if (status >= 0) status = traf->AddTrackFragmentRun(&run);
  // The values are duration, size, flags and composition offset. The two samples share the
  // duration 1024 and flags 0 and differ in size, which decides what finalizing can take out of
  // the run.
  if (status >= 0) status = run->AddSample({1024, 10, FragmentSampleFlags(kSoun, true), 0});
  if (status >= 0) status = run->AddSample({1024, 20, FragmentSampleFlags(kSoun, true), 0});
  CMP4PicTypeAtom* dependency = nullptr;
  if (status >= 0) status = traf->AddSampleDependency(&dependency);
  for (int i = 0; i < 2 && status >= 0; ++i) status = dependency->AddEntry(FragmentDependencyFlags(kSoun, 65535));
  // The order matters: finalizing moves shared values into the 'tfhd' and so changes the box
  // sizes, the size must then be computed from what is left, and the data offsets are counted from
  // that size.
  if (status >= 0) status = moof.FinalizeTrackFragments();
  if (status >= 0) status = moof.CalculateSize();
  if (status >= 0) status = moof.SetDataOffsets(mediaDataHeaderSize);
  return status;
}

// The sizes nest: the 'traf' is 8 + 20 + 16 + 28 + 14 = 86 (0x56) and the 'moof' 8 + 16 + 86 = 110
// (0x6E). The common duration 0x400 sits in the 'tfhd' (flags 8), so the 'trun' (flags 0x201)
// holds just its data offset and the two sample sizes. Flags of zero are not stored, since zero is
// what a reader falls back to.
const char kAudioFragment[] =
    "0000006E 6D6F6F66"
    "  00000010 6D666864 00000000 00000001"
    "  00000056 74726166"
    "    00000014 74666864 00000008 00000001 00000400"
    "    00000010 74666474 00000000 00012345"
    "    0000001C 7472756E 00000201 00000002 00000076 0000000A 00000014"
    "    0000000E 73647470 00000000 2828";

TEST(FragmentMovieFragment, AudioFragmentBytesWithDataOffsetPastTheMediaDataHeader) {
  Tree tree;
  CMovieFragmentAtom moof(&tree.context);
  ASSERT_EQ(BuildAudioFragment(moof, 8), 0);
  int32_t status = 0;
  EXPECT_EQ(Hex(Serialize(moof, &status)), Strip(kAudioFragment));
  EXPECT_EQ(status, 0);
  // The media data starts after the whole 'moof' and the 'mdat' header, here 110 + 8 = 118, the
  // 0x76 in the expected bytes.
  EXPECT_EQ(moof.GetTrackFragment(0)->GetTrackRun(0)->GetDataOffset(), 0x6E + 8);

  // A 64-bit 'mdat' header moves the data 8 bytes further.
  CMovieFragmentAtom large(&tree.context);
  ASSERT_EQ(BuildAudioFragment(large, 16), 0);
  EXPECT_EQ(large.GetTrackFragment(0)->GetTrackRun(0)->GetDataOffset(), 0x6E + 16);
}

// The 'traf' grows from 0x56 to 0x62 and the 'moof' from 0x6E to 0x7A. If a parent size were not
// raised with the child, the added box would run past its parent.
TEST(FragmentMovieFragment, ReadsItsChildrenAndSkipsUnknownOnes) {
  Tree tree;
  // The audio fragment with an unknown 'skip' box after the 'sdtp': sizes grow by 12.
  const std::vector<uint8_t> bytes = FromHex(
      "0000007A 6D6F6F66  00000010 6D666864 00000000 00000001  00000062 74726166"
      "  00000014 74666864 00000008 00000001 00000400"
      "  00000010 74666474 00000000 00012345"
      "  0000001C 7472756E 00000201 00000002 00000076 0000000A 00000014"
      "  0000000E 73647470 00000000 2828  0000000C 736B6970 00000000");
  CMovieFragmentAtom moof(&tree.context);
  ASSERT_EQ(ReadBox(bytes, moof), 0);
  // The skipped box still counts as read, otherwise the reader would stop 12 bytes short of the
  // next box.
  EXPECT_EQ(moof.GetBytesRead(), bytes.size());
  ASSERT_NE(moof.GetMovieFragmentHeader(), nullptr);
  EXPECT_EQ(moof.GetMovieFragmentHeader()->GetSequenceNumber(), 1u);
  const CTrackFragmentAtom* traf = moof.GetTrackFragment(0);
  ASSERT_NE(traf, nullptr);
  EXPECT_EQ(moof.GetTrackFragment(1), nullptr);
  // The four are 'tfhd', 'tfdt', 'trun' and 'sdtp'; the unknown box is passed over and not kept as
  // a child.
  EXPECT_EQ(traf->GetChildCount(), 4u);
  ASSERT_NE(traf->GetDecodeTime(), nullptr);
  EXPECT_EQ(traf->GetDecodeTime()->GetBaseMediaDecodeTime(), 0x12345u);
  ASSERT_NE(traf->GetSampleDependency(), nullptr);
  EXPECT_EQ(traf->GetSampleDependency()->GetEntryCount(), 2u);
  // ResolveSamples takes the duration from the 'tfhd' default and the sizes from the run, and gets
  // 0 for flags and composition offset because neither box carries them.
  const std::vector<TrackRunEntry> expected = {{1024, 10, 0, 0}, {1024, 20, 0, 0}};
  EXPECT_EQ(ResolveSamples(*traf), expected);
}

TEST(FragmentMovieFragment, ExtraChildrenFollowTheRunInOrder) {
  Tree tree;
  CMovieFragmentAtom moof(&tree.context);
  ASSERT_EQ(moof.Init(), 0);
  CTrackFragmentAtom* traf = nullptr;
  ASSERT_EQ(moof.AddTrackFragment(2, &traf), 0);
  CTrackFragmentRunAtom* run = nullptr;
  ASSERT_EQ(traf->AddTrackFragmentRun(&run), 0);
  EXPECT_EQ(run->GetFlags(), kTrunNewRunFlags);
  // The out pointer is optional: null adds the box without handing it back.
  ASSERT_EQ(traf->AddSampleDependency(nullptr), 0);
  // A box put in through the general AddChild, so that the ordered inserts below have a neighbour
  // they must not disturb.
  ASSERT_EQ(traf->AddChild(new CMP4FreeSpaceAtom(&tree.context)), 0);
  // The trick-play box goes right after the run, once; the sub-sample box is appended.
  CTrickPlayBox* trick = nullptr;
  ASSERT_EQ(traf->AddTrickPlay(nullptr), 0);
  ASSERT_EQ(traf->AddTrickPlay(&trick), 0);
  EXPECT_EQ(traf->GetTrickPlay(), trick);
  CSubSampleInformationAtom* subs = nullptr;
  ASSERT_EQ(traf->AddSubSampleInformation(&subs), 0);
  EXPECT_EQ(traf->GetSubSampleInformation(), subs);
  // The decode time goes right after the header however late it is set, and only once.
  ASSERT_EQ(traf->SetDecodeTime(7), 0);
  // The second call replaces the 7 in the existing box. 0x100000000 needs 33 bits, so the box has
  // to switch to version 1, which stores the time in 64 bits.
  ASSERT_EQ(traf->SetDecodeTime(0x100000000ull), 0);
  const uint32_t order[] = {FourCC("tfhd"), FourCC("tfdt"), FourCC("trun"), FourCC("trik"),
                            FourCC("sdtp"), FourCC("free"), FourCC("subs")};
  // Two calls for the trick-play box and two for the decode time leave one box each. A duplicate
  // would make the count 8 or more.
  ASSERT_EQ(traf->GetChildCount(), 7u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(traf->GetChild(i)->GetType(), order[i]);
  EXPECT_EQ(traf->GetDecodeTime()->GetBaseMediaDecodeTime(), 0x100000000ull);
  EXPECT_EQ(traf->GetDecodeTime()->GetVersion(), 1);
  EXPECT_EQ(traf->GetTrackFragmentHeader()->GetTrackID(), 2u);
  EXPECT_EQ(moof.GetChild(0)->GetType(), FourCC("mfhd"));
}

// The run's flags 0x100 mean one duration per sample, 0xBBB (3003) twice. The 'traf' adds up to 8
// + 16 + 24 + 14 + 22 = 84 (0x54).
TEST(FragmentMovieFragment, TrackFragmentReadsItsTrickPlayAndSubSampleBoxes) {
  Tree tree;
  const std::vector<uint8_t> bytes = FromHex(
      "0000006C 6D6F6F66  00000010 6D666864 00000000 00000001  00000054 74726166"
      "  00000010 74666864 00000000 00000001"
      "  00000018 7472756E 00000100 00000002 00000BBB 00000BBB"
      "  0000000E 7472696B 00000000 4080"
      "  00000016 73756273 00000000 00000001 00000002 0000");
  CMovieFragmentAtom moof(&tree.context);
  ASSERT_EQ(ReadBox(bytes, moof), 0);
  const CTrackFragmentAtom* traf = moof.GetTrackFragment(0);
  ASSERT_NE(traf, nullptr);
  ASSERT_NE(traf->GetTrickPlay(), nullptr);
  EXPECT_EQ(traf->GetTrickPlay()->GetEntries(), (std::vector<uint8_t>{0x40, 0x80}));
  ASSERT_NE(traf->GetSubSampleInformation(), nullptr);
  ASSERT_EQ(traf->GetSubSampleInformation()->GetSamples().size(), 1u);
  // Samples are keyed by number while the box stores the distance from the entry before, so a
  // first delta of 2 means sample 2.
  EXPECT_EQ(traf->GetSubSampleInformation()->GetSamples().begin()->first, 2u);
  // The fragment is not finalized here, so the two equal durations stay in the run and the output
  // can match the input byte for byte.
  EXPECT_EQ(Hex(Serialize(moof)), Hex(bytes));
}

// Three tracks with one sample each of 30, 60 and 90 bytes, to show how the base of an offset
// differs. The first is counted from the start of the 'moof', the second from the end of the
// preceding track's data, and the third from the 'moof' again because of its flag.
TEST(FragmentMovieFragment, DataOffsetsOfSeveralTrackFragments) {
  Tree tree;
  CMovieFragmentAtom moof(&tree.context);
  ASSERT_EQ(moof.Init(), 0);
  CTrackFragmentRunAtom* runs[3] = {};
  for (uint32_t track = 1; track <= 3; ++track) {
    CTrackFragmentAtom* traf = nullptr;
    ASSERT_EQ(moof.AddTrackFragment(track, &traf), 0);
    // With this flag the offset must include the data of the tracks before it, 30 + 60 bytes here;
    // without it the value would be 0, as for track 2.
    if (track == 3) traf->GetTrackFragmentHeader()->SetFlags(kTfhdDefaultBaseIsMoof);
    ASSERT_EQ(traf->AddTrackFragmentRun(&runs[track - 1]), 0);
    ASSERT_EQ(runs[track - 1]->AddSample({1, 30 * track, 0, 0}), 0);
  }
  ASSERT_EQ(moof.FinalizeTrackFragments(), 0);
  ASSERT_EQ(moof.CalculateSize(), 0);
  ASSERT_EQ(moof.SetDataOffsets(8), 0);
  const int32_t first = static_cast<int32_t>(moof.GetSize() + 8);
  EXPECT_EQ(runs[0]->GetDataOffset(), first);
  EXPECT_EQ(runs[1]->GetDataOffset(), 0);  // counted from the end of the data before it
  EXPECT_EQ(runs[2]->GetDataOffset(), first + 30 + 60);

  // An offset beyond 31 bits, or a run without the field, cannot be written.
  ASSERT_EQ(runs[1]->AddSample({1, 0x7FFFFFF0u, 0, 0}), 0);
  ASSERT_EQ(moof.CalculateSize(), 0);
  // The third run fails: its offset spans all the data before it, and 30 + 60 + 0x7FFFFFF0 alone
  // is already above the largest signed 32-bit value, 0x7FFFFFFF.
  EXPECT_EQ(moof.SetDataOffsets(8), kInvalid);
  CMovieFragmentAtom bare(&tree.context);
  CTrackFragmentAtom* traf = nullptr;
  ASSERT_EQ(bare.AddTrackFragment(1, &traf), 0);
  ASSERT_EQ(traf->AddTrackFragmentRun(&runs[0]), 0);
  // Replacing the flags removes the data offset field from the run, which leaves SetDataOffsets
  // nowhere to store a value.
  runs[0]->SetFlags(kTrunSampleSize);
  ASSERT_EQ(bare.CalculateSize(), 0);
  EXPECT_EQ(bare.SetDataOffsets(8), kInvalid);
}

TEST(FragmentMovieFragment, LongRunsAndIndexesRoundTrip) {
  Tree tree;
  CTrackFragmentRunAtom run(&tree.context);
  // Only fields whose flag is set are written. Without the composition offset flag those values
  // would be lost and the comparison of whole entries would fail.
  run.SetFlags(kTrunNewRunFlags | kTrunCompositionOffset);
  std::vector<TrackRunEntry> samples;
  // All four values vary from sample to sample, so a field read in the wrong order or from the
  // wrong sample shows up. Every 25th sample, starting with the first, has the sync sample flags.
  for (uint32_t i = 0; i < 600; ++i) samples.push_back({3000 + i % 3, 100 + i, i % 25 ? 0x01010000u : 0x02000000u, i % 7});
  for (const TrackRunEntry& e : samples) ASSERT_EQ(run.AddSample(e), 0);
  CTrackFragmentRunAtom readRun(&tree.context);
  ASSERT_EQ(ReadBox(Serialize(run), readRun), 0);
  EXPECT_EQ(readRun.GetEntries(), samples);

  CTrackFragmentRandomAccessAtom index(&tree.context);
  // An entry lists the 'moof' offset first, then the time, then the 'traf', 'trun' and sample
  // numbers. Sample numbers up to 300 no longer fit in one byte, so the index must pick a wider
  // field for them.
  for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(index.AddEntry({1000ull * i, 90ull * i, 1, 1, i + 1}), 0);
  CTrackFragmentRandomAccessAtom readIndex(&tree.context);
  const std::vector<uint8_t> bytes = Serialize(index);
  ASSERT_EQ(ReadBox(bytes, readIndex), 0);
  ASSERT_EQ(readIndex.GetEntries().size(), 300u);
  EXPECT_EQ(readIndex.GetEntries()[299].sampleNumber, 300u);
  EXPECT_EQ(readIndex.GetEntries()[299].moofOffset, 299000u);
  EXPECT_EQ(Hex(Serialize(readIndex)), Hex(bytes));
}

// The header box is added after both track boxes and must still come first. Its duration is known
// only at the end, so the box has to take its final size from the beginning, or filling it in
// later would move what follows.
TEST(FragmentMovieExtends, HeaderFirstAndItsSizeFixedFromTheStart) {
  Tree tree;
  CMovieExtendsAtom mvex(&tree.context);
  CTrackExtendsAtom* trex = nullptr;
  ASSERT_EQ(mvex.AddTrackExtends(1, &trex), 0);
  ASSERT_EQ(mvex.AddTrackExtends(2, nullptr), 0);
  CMovieExtendsHeaderAtom* mehd = nullptr;
  ASSERT_EQ(mvex.AddMovieExtendsHeader(&mehd), 0);
  EXPECT_EQ(mvex.GetChild(0), mehd);
  EXPECT_EQ(mvex.FindTrackExtends(1), trex);
  ASSERT_NE(mvex.FindTrackExtends(2), nullptr);
  EXPECT_EQ(mvex.FindTrackExtends(3), nullptr);

  const std::vector<uint8_t> atStart = Serialize(mvex);
  // The first 36 bytes are the 'mvex' header (8), the whole 'mehd' (20) and the header of the
  // first 'trex' (8). Version 1 gives the duration eight bytes even while it is 0.
  EXPECT_EQ(Hex(atStart, 0, 36), Strip("0000005C 6D766578 00000014 6D656864 01000000 0000000000000000 00000020 74726578"));
  ASSERT_EQ(mehd->SetDurationFromClock(72000000001, 10000000), 0);
  const std::vector<uint8_t> atFinish = Serialize(mvex);
  EXPECT_EQ(atFinish.size(), atStart.size());
  // Byte 20 is where the duration starts, after 8 bytes of 'mvex' header and 12 of 'mehd' header.
  // The value 72000000001 is larger than 32 bits can hold, so it uses the wide field.
  EXPECT_EQ(Hex(atFinish, 20, 8), "00000010C388D001");

  CMovieExtendsAtom read(&tree.context);
  ASSERT_EQ(ReadBox(atFinish, read), 0);
  ASSERT_NE(read.GetMovieExtendsHeader(), nullptr);
  EXPECT_EQ(read.GetMovieExtendsHeader()->GetFragmentDuration(), 72000000001u);
  EXPECT_EQ(Hex(Serialize(read)), Hex(atFinish));
}

// The offset box is added first on purpose: later indexes have to be inserted before it, because a
// reader finds it through the last bytes of the file.
TEST(FragmentRandomAccess, IndexPerTrackAndOffsetBoxLast) {
  Tree tree;
  CMovieFragmentRandomAccessAtom mfra(&tree.context);
  ASSERT_EQ(mfra.AddRandomAccessOffset(), 0);
  CTrackFragmentRandomAccessAtom* video = nullptr;
  CTrackFragmentRandomAccessAtom* audio = nullptr;
  ASSERT_EQ(mfra.AddTrackFragmentRandomAccess(1, &video), 0);
  ASSERT_EQ(mfra.AddTrackFragmentRandomAccess(2, &audio), 0);
  ASSERT_EQ(video->AddEntry({0x1000, 0, 1, 1, 1}), 0);
  ASSERT_EQ(audio->AddEntry({0x2000, 0x400, 1, 1, 1}), 0);
  EXPECT_EQ(mfra.FindTrackFragmentRandomAccess(2), audio);
  EXPECT_EQ(mfra.FindTrackFragmentRandomAccess(3), nullptr);

  const std::vector<uint8_t> bytes = Serialize(mfra);
  // Each 'tfra' is 35 bytes and the 'mfro' 16, so the total is 8 + 35 + 35 + 16 = 94 (0x5E). The
  // 'mfro' repeats that total, which lets a reader step back from the end to the start of the
  // 'mfra'. The time is written before the 'moof' offset, the reverse of the AddEntry order.
  EXPECT_EQ(Hex(bytes), Strip("0000005E 6D667261"
                              "  00000023 74667261 00000000 00000001 00000000 00000001 00000000 00001000 010101"
                              "  00000023 74667261 00000000 00000002 00000000 00000001 00000400 00002000 010101"
                              "  00000010 6D66726F 00000000 0000005E"));
  CMovieFragmentRandomAccessAtom read(&tree.context);
  ASSERT_EQ(ReadBox(bytes, read), 0);
  ASSERT_NE(read.GetRandomAccessOffset(), nullptr);
  EXPECT_EQ(read.GetRandomAccessOffset()->GetMfraSize(), bytes.size());
  EXPECT_EQ(Hex(Serialize(read)), Hex(bytes));
}

TEST(FragmentSampleValues, FlagsAndDependencyBytes) {
  // 0x02000000 says the sample depends on no other; 0x01010000 says it depends on others and is
  // not a sync sample. Audio gives 0 whatever the second argument is.
  EXPECT_EQ(FragmentSampleFlags(kVide, true), 0x02000000u);
  EXPECT_EQ(FragmentSampleFlags(kVide, false), 0x01010000u);
  EXPECT_EQ(FragmentSampleFlags(kSoun, true), 0u);
  EXPECT_EQ(FragmentSampleFlags(kSoun, false), 0u);
  const struct {
    uint32_t handler, picture;
    uint8_t expected;
  } cases[] = {{kVide, 1, 0x24}, {kVide, 2, 0x14}, {kVide, 3, 0x10}, {kVide, 0, 0x00}, {kVide, 65535, 0x00},
               {kSoun, 1, 0x28}, {kSoun, 65535, 0x28}, {FourCC("subt"), 65535, 0x28}};
  // In the dependency byte bits 4-5 tell whether the sample depends on others and bits 2-3 whether
  // others depend on it. So 0x24 is "independent, used by others", and 0x28 is "independent, not
  // used by others", the result for the handlers here that are not video.
  for (const auto& c : cases) EXPECT_EQ(FragmentDependencyFlags(c.handler, c.picture), c.expected) << c.picture;
}

// Builds and writes one fragment and the index through the library only.
int32_t BuildAndWriteAll(const MP4TreeContext& context) {
  // The nothrow form turns a failed allocation into a null pointer, so it can be reported as
  // kNoMemory like the failures inside the library.
  std::unique_ptr<CMovieFragmentAtom> moof(new (std::nothrow) CMovieFragmentAtom(&context));
  std::unique_ptr<CMovieFragmentRandomAccessAtom> mfra(new (std::nothrow) CMovieFragmentRandomAccessAtom(&context));
  std::unique_ptr<CMovieExtendsAtom> mvex(new (std::nothrow) CMovieExtendsAtom(&context));
  if (!moof || !mfra || !mvex) return kNoMemory;
  int32_t status = BuildAudioFragment(*moof, 8);
  CTrickPlayBox* trick = nullptr;
  if (status >= 0) status = moof->GetTrackFragment(0)->AddTrickPlay(&trick);
  if (status >= 0) status = trick->AddEntry(1, 0);
  CSubSampleInformationAtom* subs = nullptr;
  if (status >= 0) status = moof->GetTrackFragment(0)->AddSubSampleInformation(&subs);
  const uint32_t sizes[] = {4, 6};
  // The sub-sample sizes 4 and 6 add up to 10, the size of the first sample in the audio fragment.
  if (status >= 0) status = subs->AddEntry(1, 2, sizes);
  CTrackFragmentRandomAccessAtom* index = nullptr;
  if (status >= 0) status = mfra->AddTrackFragmentRandomAccess(1, &index);
  if (status >= 0) status = index->AddEntry({0, 0, 1, 1, 1});
  if (status >= 0) status = mfra->AddRandomAccessOffset();
  if (status >= 0) status = mvex->AddTrackExtends(1, nullptr);
  if (status >= 0) status = mvex->AddMovieExtendsHeader(nullptr);
  for (CMP4BaseAtom* box : {static_cast<CMP4BaseAtom*>(moof.get()), static_cast<CMP4BaseAtom*>(mfra.get()),
                            static_cast<CMP4BaseAtom*>(mvex.get())}) {
    // The size is computed again for the 'moof' as well, because two boxes were added after
    // BuildAudioFragment had sized it. The write buffer is made from this size.
    if (status >= 0) status = box->CalculateSize();
    CMP4BaseStream out;
    if (status >= 0) status = out.CreateWriteBuffer(box->GetSize());
    if (status >= 0) status = box->Write(out);
  }
  return status;
}

TEST(FragmentAllocation, EveryFailureIsReported) {
  Tree tree;
  uint64_t k = 1;
  // Round k makes allocation k fail and rebuilds everything from scratch. The loop ends at the
  // first k that is larger than the number of allocations in a full build, and that round must
  // succeed.
  for (;; ++k) {
    int32_t status = 0;
    bool hit = false;
    {
      // The inner scope ends the injection before the EXPECT lines run, so that the test
      // framework's own allocations are not hit.
      testsupport::ScopedAllocationFailure fail(k);
      status = BuildAndWriteAll(tree.context);
      hit = testsupport::AllocationFailureHit();
    }
    if (!hit) {
      EXPECT_EQ(status, 0);
      break;
    }
    EXPECT_EQ(status, kNoMemory) << "allocation " << k;
  }
  // If injection did nothing, the loop would stop at k = 1 with status 0 and the test would pass
  // without checking a failure.
  EXPECT_GT(k, 10u);  // the build allocates, so failures were injected
}

}  // namespace
