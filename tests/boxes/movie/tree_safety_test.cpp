// Reading untrusted bytes, allocation failure at every step, and independent trees on threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "movie_fixture.h"
#include "support/alloc_fail.h"
#include "tree_build.h"

using namespace mp4box;
using namespace boxtest;

namespace {

// Appends the value with its highest byte first, the byte order of box fields.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
// Writes the size exactly as given and never compares it with what follows, so tests can build
// headers that lie. `type` needs at least four characters.
void PutBox(std::vector<uint8_t>& b, uint32_t size, const char* type) {
  Put32(b, size);
  b.insert(b.end(), type, type + 4);
}

// Reads a top-level 'moov' from `bytes` into `movie`.
int32_t ReadMovie(const std::vector<uint8_t>& bytes, CMP4MovieAtom& movie, CMP4BaseStream& stream) {
  EXPECT_EQ(stream.AttachMemory(bytes.data(), bytes.size()), kOk);
  // The type and size are read into a plain atom and adopted by the movie before its own Read,
  // which parses the children within that size. The stream belongs to the caller, who can check
  // afterwards how much was consumed.
  CMP4BaseAtom header(movie.Context(), 0);
  int32_t status = header.Read(stream);
  if (status != kOk) return status;
  movie.AdoptHeader(header);
  return movie.Read(stream);
}

// Copies the bytes out because the buffer belongs to the local stream. The check is an EXPECT
// since ASSERT macros cannot be used in a function that returns a value.
std::vector<uint8_t> WrittenMovie(Mode mode) {
  Tree tree(mode);
  CMP4BaseStream out;
  EXPECT_EQ(BuildAndWriteMovie(tree.context, out), 0);
  return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetWrittenLength());
}

}  // namespace

TEST(ReadSafety, ContainerSkipsUnknownChildAndReadsTheRest) {
  Tree tree;
  std::vector<uint8_t> b;
  // 8 bytes of header, 11 of the unknown child and 108 of a version 0 'mvhd'. The unknown child's
  // odd length makes sure that it is skipped by its declared size; any other step would misplace
  // the 'mvhd' behind it.
  PutBox(b, 8 + 11 + 108, "moov");
  PutBox(b, 11, "abcd");
  b.insert(b.end(), 3, 0xEE);
  CMP4MovieHeaderAtom source(&tree.context);
  source.SetTimescale(600);
  auto mvhd = Serialize(source);
  b.insert(b.end(), mvhd.begin(), mvhd.end());
  CMP4MovieAtom movie(&tree.context);
  CMP4BaseStream stream;
  ASSERT_EQ(ReadMovie(b, movie, stream), kOk);
  ASSERT_NE(movie.GetMovieHeader(), nullptr);
  EXPECT_EQ(movie.GetMovieHeader()->GetTimescale(), 600u);
  // Skipped children count as read too, otherwise the movie would not come out at its own size.
  EXPECT_EQ(movie.GetBytesRead(), movie.GetSize());
  EXPECT_EQ(stream.GetRemaining(), 0u);
}

TEST(ReadSafety, BadChildHeaders) {
  Tree tree;
  struct Row {
    std::vector<uint8_t> bytes;
    int32_t status;
  };
  std::vector<Row> rows;
  // A child smaller than its 8-byte header is refused. Accepting size 0 would leave a reader on
  // the same spot for ever.
  for (uint32_t size = 0; size < 8; ++size) {
    std::vector<uint8_t> b;
    PutBox(b, 28, "moov");
    PutBox(b, size, "mvhd");
    b.resize(28, 0);
    rows.push_back({b, kOverrun});
  }
  std::vector<uint8_t> tooLarge;
  // The movie has 16 bytes for children and the child claims 17. The stream holds 40 bytes, so it
  // is the parent's end and not the end of the data that must stop the child.
  PutBox(tooLarge, 24, "moov");
  PutBox(tooLarge, 17, "free");
  tooLarge.resize(40, 0);
  rows.push_back({tooLarge, kOverrun});
  std::vector<uint8_t> truncated;
  // After the movie's header, 6 bytes remain: a full size field but only half a type. An
  // incomplete header gives kEndOfData, while a complete one with an impossible size gives
  // kOverrun.
  PutBox(truncated, 14, "moov");
  Put32(truncated, 16);
  truncated.push_back('m');
  truncated.push_back('v');
  rows.push_back({truncated, kEndOfData});
  std::vector<uint8_t> beyondStream;
  PutBox(beyondStream, 100, "moov");
  rows.push_back({beyondStream, kOverrun});
  rows.push_back({{0, 0, 0}, kEndOfData});
  for (const Row& row : rows) {
    CMP4MovieAtom movie(&tree.context);
    CMP4BaseStream stream;
    EXPECT_EQ(ReadMovie(row.bytes, movie, stream), row.status) << Hex(row.bytes);
  }
}

TEST(ReadSafety, FieldsAndCountsStayInsideTheirBox) {
  Tree tree;
  struct Row {
    const char* name;
    std::vector<uint8_t> box;
    int32_t status;
    uint64_t left;  // bytes left in the stream afterwards
  };
  // `size` is what the header claims and is independent of the bytes added, so a row can declare a
  // box that is too short for its fields.
  auto box = [](uint32_t size, const char* type, std::vector<uint32_t> words, size_t extra) {
    std::vector<uint8_t> b;
    PutBox(b, size, type);
    for (uint32_t w : words) Put32(b, w);
    b.insert(b.end(), extra, 0);
    b.insert(b.end(), 4, 0xAB);  // a following box's bytes
    return b;
  };
  // The first 'mdhd' has 3 spare bytes after its 32, which must be skipped. The second is 1 byte
  // short, and that byte must not be taken from the following box. The 'stsz' count needs
  // 0x40000000 * 4 = 2^32 bytes, a product that wraps to 0 in 32 bits, so the count has to be
  // checked without such a multiplication. The 'stsc' entries go from first chunk 5 back to 2,
  // although the order must rise.
  const Row rows[] = {
      {"mdhd 3 bytes long", box(35, "mdhd", {0, 1, 2, 600, 9, 0x15C70000}, 3), kOk, 4},
      {"mdhd 1 byte short", box(31, "mdhd", {0, 1, 2, 600, 9}, 3), kOverrun, 4},
      {"stts count beyond bytes", box(24, "stts", {0, 0x10000000, 1, 1}, 0), kOverrun, 4},
      {"stsc decreasing first chunk", box(40, "stsc", {0, 2, 5, 1, 1, 2, 1, 1}, 0), kOverrun, 4},
      {"stsz count beyond bytes", box(20, "stsz", {0, 0, 0x40000000}, 0), kOverrun, 4},
      {"dref entry beyond box", box(28, "dref", {0, 1, 100, 0x75726C20}, 4), kOverrun, 4},
  };
  for (const Row& row : rows) {
    CMP4TrackAtom owner(&tree.context);
    CMP4BaseStream stream;
    ASSERT_EQ(stream.AttachMemory(row.box.data(), row.box.size()), kOk);
    CMP4BaseAtom header(&tree.context, 0);
    ASSERT_EQ(header.Read(stream), kOk);
    std::unique_ptr<CMP4BaseAtom> target;
    switch (header.GetType()) {
      case FourCC("mdhd"): target.reset(new CMP4MediaHeaderAtom(&tree.context)); break;
      case FourCC("stts"): target.reset(new CMP4TimeToSampleAtom(&tree.context)); break;
      case FourCC("stsc"): target.reset(new CMP4SampleToChunkAtom(&tree.context)); break;
      case FourCC("stsz"): target.reset(new CMP4SampleSizeAtom(&tree.context)); break;
      default: target.reset(new CMP4DataReferenceAtom(&tree.context)); break;
    }
    target->AdoptHeader(header);
    EXPECT_EQ(target->Read(stream), row.status) << row.name;
    // The stream position is checked only after success; after an error these rows expect nothing
    // of it.
    if (row.status == kOk) {
      EXPECT_EQ(stream.GetRemaining(), row.left) << row.name;
    }
  }
}

TEST(ReadSafety, NamelessHandlerAndZeroCountRuns) {
  Tree tree;
  std::vector<uint8_t> b;
  PutBox(b, 32, "hdlr");
  // 24 bytes cover the fixed fields of 'hdlr' and leave none for the name. GetName must still give
  // a readable, empty string.
  b.insert(b.end(), 24, 0);
  CMP4BaseStream stream;
  ASSERT_EQ(stream.AttachMemory(b.data(), b.size()), kOk);
  CMP4BaseAtom header(&tree.context, 0);
  ASSERT_EQ(header.Read(stream), kOk);
  CMP4HandlerReferenceAtom hdlr(&tree.context);
  hdlr.AdoptHeader(header);
  ASSERT_EQ(hdlr.Read(stream), kOk);
  ASSERT_EQ(hdlr.GetNameLength(), 0u);
  EXPECT_EQ(hdlr.GetName()[0], 0);

  std::vector<uint8_t> t;
  PutBox(t, 40, "stts");
  // Three runs as count and delta: 0 of 5, 2 of 7 and 0 of 9.
  for (uint32_t w : {0u, 3u, 0u, 5u, 2u, 7u, 0u, 9u}) Put32(t, w);
  ASSERT_EQ(stream.AttachMemory(t.data(), t.size()), kOk);
  ASSERT_EQ(header.Read(stream), kOk);
  CMP4TimeToSampleAtom stts(&tree.context);
  stts.AdoptHeader(header);
  ASSERT_EQ(stts.Read(stream), kOk);
  std::vector<uint32_t> deltas;
  // Five requests for a table of two samples: once they are used up, the last delta in use is
  // repeated, and the empty final run with its 9 must not replace it.
  for (int i = 0; i < 5; ++i) deltas.push_back(stts.NextSampleDelta());
  EXPECT_EQ(deltas, (std::vector<uint32_t>{7, 7, 7, 7, 7}));  // empty runs are passed over
}

// The second movie is never initialised, so its whole content comes from the bytes. Equal output
// means that reading loses nothing the writer needs; each movie is read in the mode it was written
// in.
TEST(ReadSafety, WrittenMovieReadsBackToTheSameBytes) {
  for (Mode mode : {Mode::kMp4, Mode::kQuickTime}) {
    const std::vector<uint8_t> written = WrittenMovie(mode);
    Tree tree(mode);
    CMP4MovieAtom movie(&tree.context);
    CMP4BaseStream stream;
    ASSERT_EQ(ReadMovie(written, movie, stream), kOk);
    EXPECT_EQ(movie.GetTrackCount(), 2u);
    int32_t status = 0;
    const std::vector<uint8_t> again = Serialize(movie, &status);
    EXPECT_EQ(Hex(again), Hex(written));
    EXPECT_EQ(status, 0);
  }
}

TEST(ReadSafety, SampleEntriesAreReadForTheTrackKind) {
  std::vector<uint8_t> bytes = WrittenMovie(Mode::kMp4);
  {
    Tree tree;
    CMP4MovieAtom movie(&tree.context);
    CMP4BaseStream stream;
    ASSERT_EQ(ReadMovie(bytes, movie, stream), kOk);
    CMP4TrackAtom* sound = movie.GetTrack(2, false);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(sound->GetSampleEntry(1), nullptr);
    EXPECT_EQ(sound->GetSampleEntry(1)->type, FourCC("sowt"));
    EXPECT_EQ(sound->GetSampleTableFlag(), 1);
  }
  // The same sound entry under a header of a kind whose entries are not read: the track becomes
  // unusable, the rest of the movie is still read.
  const uint8_t smhd[] = {'s', 'm', 'h', 'd'};
  auto at = std::search(bytes.begin(), bytes.end(), smhd, smhd + 4);
  ASSERT_NE(at, bytes.end());
  // Overwrites just the four type bytes, so every size around them stays valid and the header's
  // kind is the one thing that changes.
  std::copy_n("nmhd", 4, at);
  Tree tree;
  CMP4MovieAtom movie(&tree.context);
  CMP4BaseStream stream;
  ASSERT_EQ(ReadMovie(bytes, movie, stream), kOk);
  EXPECT_EQ(movie.GetTrack(2, false)->GetSampleTableFlag(), 0);
  EXPECT_EQ(movie.GetTrack(1, false)->GetSampleTableFlag(), 1);
  EXPECT_EQ(movie.GetTrack(2, false)->GetSampleEntry(1), nullptr);
}

// Fails allocation 1, then 2 and so on, one per build, until a build finishes without reaching the
// chosen one. Each failure must come back as kNoMemory and not as a crash or a false success.
TEST(AllocationFailure, EveryFailingAllocationGivesNoMemory) {
  Tree tree;
  uint64_t k = 1;
  for (;; ++k) {
    CMP4BaseStream out;
    int32_t status;
    {
      testsupport::ScopedAllocationFailure fail(k);
      status = BuildAndWriteMovie(tree.context, out);
      // Reaching this means that k is above the number of allocations in a full build, so each of
      // them has failed once.
      if (!testsupport::AllocationFailureHit()) break;
    }
    ASSERT_EQ(status, kNoMemory) << "allocation " << k;
  }
  // Guards against a loop that ends at once, for example because the injection never fires.
  EXPECT_GT(k, 50u);
  CMP4BaseStream out;
  // All failed builds shared this context, so one more build shows that none of them left it
  // unusable.
  EXPECT_EQ(BuildAndWriteMovie(tree.context, out), 0);
}

TEST(Independence, TreesOnTwoThreadsMatchTreesWrittenAlone) {
  const std::vector<uint8_t> mp4 = WrittenMovie(Mode::kMp4);
  const std::vector<uint8_t> quickTime = WrittenMovie(Mode::kQuickTime);
  // If both modes gave the same bytes, state leaking from one thread's tree into the other could
  // go unnoticed.
  ASSERT_NE(mp4, quickTime);
  // Each thread has its own tree and its own counter and shares only the expected bytes, which are
  // not modified. Mismatches are counted here and checked in the main thread.
  auto run = [](Mode mode, const std::vector<uint8_t>* expected, int* mismatches) {
    Tree tree(mode);
    for (int i = 0; i < 200; ++i) {
      CMP4BaseStream out;
      if (BuildAndWriteMovie(tree.context, out) != 0 ||
          !std::equal(expected->begin(), expected->end(), out.GetBuffer()) ||
          out.GetWrittenLength() != expected->size()) {
        ++*mismatches;
      }
    }
  };
  int mismatchesA = 0, mismatchesB = 0;
  std::thread a(run, Mode::kMp4, &mp4, &mismatchesA);
  std::thread b(run, Mode::kQuickTime, &quickTime, &mismatchesB);
  // Joining first makes the counters safe to read and keeps the expected bytes alive for as long
  // as the threads use them.
  a.join();
  b.join();
  EXPECT_EQ(mismatchesA, 0);
  EXPECT_EQ(mismatchesB, 0);
}
