// The JPEG 2000 parsers: one sample per raw codestream (SOC through EOC, ISO/IEC 15444-1
// annex A) and one per 'jp2c' box of JP2 files (annex I), timed by whole frames.
#include <gtest/gtest.h>

#include "parser_support.h"
#include "support/alloc_fail.h"

namespace {

using j2kparsertest::Concat;
using j2kparsertest::Kind;
using j2kparsertest::Picture;
using j2kparsertest::ParserRun;
using j2ktest::Bytes;
using j2ktest::Codestream;
using j2ktest::CodestreamOptions;

// Builds small codestreams and JP2 files in memory, runs them through ParserRun and compares the
// samples with the exact bytes expected. The seed tells pictures apart, so a lost, repeated or
// swapped one shows up. Table cases cover framing, later tests make the owner or the allocator
// fail in the middle of a run, and the last two use fixture files, first intact and then damaged.
Bytes Stream(uint8_t seed, Bytes comment = {}, bool withPsot = true, uint32_t tiles = 1) {
  CodestreamOptions o;
  o.seed = seed;
  o.comment = std::move(comment);
  o.withPsot = withPsot;
  o.tiles = tiles;
  return Codestream(o);
}

// The expected sample for a file is the whole box with its header, not the bare codestream.
Bytes CodestreamBox(const Bytes& codestream) { return j2ktest::Box("jp2c", codestream); }

struct Case {
  const char* name;
  Bytes input;
  std::vector<Bytes> samples;
};

// Each input, whole and in pieces of 1 and 5 bytes, gives exactly the samples of its case.
void ExpectSamples(Kind kind, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    for (size_t piece : {size_t{0}, size_t{1}, size_t{5}}) {
      ParserRun run(kind);
      run.Push(c.input, piece);
      run.Finish();
      EXPECT_EQ(c.samples, run.Samples()) << c.name << " in pieces of " << piece;
      EXPECT_EQ(0, run.status) << c.name;
    }
  }
}

TEST(Jpeg2000Parser, PicturesAndTimes) {
  const Bytes a = Stream(1), b = Stream(2);
  for (double rate : {0.0, 25.0, 30.0}) {
    ParserRun run(Kind::kCodestreams, rate);
    run.Push(Concat({a, b}));
    // The second codestream may still be followed by anything: it goes at the end.
    run.Finish();
    // Times are in 100 ns units: 10000000 / 25 = 400000, and 10000000 / 30 is cut to 333333. Rate
    // 0 is expected to give the same times as 25.
    const int64_t frame = rate == 30.0 ? 333333 : 400000;
    const std::vector<Picture> expected = {{a, 0, frame}, {b, frame, 2 * frame}};
    EXPECT_EQ(expected, run.Pictures()) << rate;
    EXPECT_EQ(0, run.status);
  }
}

TEST(Jpeg2000Parser, CodestreamCases) {
  const Bytes a = Stream(1), b = Stream(2);
  // Holds the EOC marker bytes twice, so a parser that cut at the first FF D9 it met would end the
  // picture inside its comment.
  const Bytes eocInComment = {0xFF, 0xD9, 'x', 0xFF, 0xD9};
  // The junk puts a stray FF right before an SOC, giving FF FF 4F, where the second FF must still
  // be seen as the marker's start. In the SOC case, FF 4F is not followed by a SIZ marker, so
  // those six bytes, FF D9 included, give no sample.
  ExpectSamples(Kind::kCodestreams, {
      {"two codestreams", Concat({a, b}), {a, b}},
      {"junk between", Concat({{0x00, 0xFF, 0x00}, a, {0x12, 0xFF}, b, {0xFF}}), {a, b}},
      {"SOC without SIZ first", Concat({{0xFF, 0x4F, 0x00, 0x01, 0xFF, 0xD9}, a, b}), {a, b}},
      {"EOC bytes in a comment", Stream(3, eocInComment), {Stream(3, eocInComment)}},
      {"tile-parts without Psot", Concat({Stream(4, {}, false), a}), {Stream(4, {}, false), a}},
      {"several tile-parts", Concat({Stream(5, eocInComment, true, 3), b}), {Stream(5, eocInComment, true, 3), b}},
      // Cut before its EOC: at the end of the stream all of it is the picture.
      {"cut before EOC", Bytes(a.begin(), a.end() - 2), {Bytes(a.begin(), a.end() - 2)}},
      {"lone FF at the end", Concat({a, {0xFF}}), {a}},
      {"nothing", {}, {}},
  });
}

TEST(Jpeg2000Parser, CutCodestreamWaitsForTheEnd) {
  const Bytes a = Stream(1);
  const Bytes cut(a.begin(), a.end() - 1);  // EOC's last byte missing
  ParserRun run(Kind::kCodestreams);
  run.Push(cut);
  EXPECT_TRUE(run.Samples().empty());
  // Without a full EOC the picture may still go on, so every byte stays held until Finish.
  EXPECT_EQ(cut.size(), run.Held());
  run.Finish();
  EXPECT_EQ(std::vector<Bytes>{cut}, run.Samples());

  // A damaged tile-part length runs past the data: at the end the first EOC after it ends
  // the picture, and the next one follows.
  Bytes damaged = a;
  // The offset is 78, the top byte of the big-endian Psot; the final 6 step over the SOT marker,
  // Lsot and Isot, two bytes each. Writing 0x7F there makes the length at least 0x7F000000, about
  // 2 GB, which no push here can satisfy.
  const size_t psot = 4 + 47 + 14 + 7 + 6;
  damaged[psot] = 0x7F;
  const Bytes b = Stream(2);
  ParserRun longRun(Kind::kCodestreams);
  longRun.Push(Concat({damaged, b}));
  EXPECT_TRUE(longRun.Samples().empty());
  longRun.Finish();
  EXPECT_EQ((std::vector<Bytes>{damaged, b}), longRun.Samples());
}

TEST(Jpeg2000Parser, FileCases) {
  const Bytes a = Stream(1), b = Stream(2);
  const Bytes fileA = j2ktest::Jp2File(a), fileB = j2ktest::Jp2File(b);
  // The box type inside the comment must not be taken for the start of a new box.
  const Bytes patternComment = Stream(3, j2ktest::Text("xxxxjp2cxxxx"));
  // A box length of 1 means that a 64-bit size follows the type. The header is then 4 + 4 + 8 = 16
  // bytes, and the size counts it too, hence 16 + a.size() in the low half below.
  Bytes largeBox = {0, 0, 0, 1, 'j', 'p', '2', 'c'};
  j2ktest::Put32(largeBox, 0);
  j2ktest::Put32(largeBox, static_cast<uint32_t>(16 + a.size()));
  j2ktest::Append(largeBox, a);
  // A box length of 0 means that the box runs to the end of the file, so this one can only come
  // last.
  Bytes toEnd = {0, 0, 0, 0, 'j', 'p', '2', 'c'};
  j2ktest::Append(toEnd, b);
  // The box header is 8 bytes; keeping 6 of them leaves half of the length field and the full
  // type, so the box has no usable size and its picture is not expected.
  const Bytes cutInType(fileA.end() - static_cast<std::ptrdiff_t>(a.size() + 6), fileA.end());
  // In the cut file, 77 is the offset of the 'jp2c' box in fileB. The sample starts there and
  // keeps its header, whose length is now 9 bytes more than what follows.
  ExpectSamples(Kind::kFiles, {
      {"two files", Concat({fileA, fileB}), {CodestreamBox(a), CodestreamBox(b)}},
      {"pattern in a comment", j2ktest::Jp2File(patternComment), {CodestreamBox(patternComment)}},
      {"64-bit box size", Concat({largeBox, fileB}), {largeBox, CodestreamBox(b)}},
      {"box to the end", Concat({fileA, toEnd}), {CodestreamBox(a), toEnd}},
      {"first box cut in front of its type", Concat({cutInType, fileB}), {CodestreamBox(b)}},
      {"size below the header", Concat({{0, 0, 0, 3, 'j', 'p', '2', 'c'}, fileB}), {CodestreamBox(b)}},
      {"file cut in its codestream", Concat({fileA, Bytes(fileB.begin(), fileB.end() - 9)}),
       {CodestreamBox(a), Bytes(fileB.begin() + 77, fileB.end() - 9)}},
      {"nothing", {}, {}},
  });
}

TEST(Jpeg2000Parser, RefusedSampleIsRetriedWithItsTime) {
  for (Kind kind : {Kind::kCodestreams, Kind::kFiles}) {
    const auto wrap = [kind](const Bytes& c) { return kind == Kind::kFiles ? j2ktest::Jp2File(c) : c; };
    const auto sample = [kind](const Bytes& c) { return kind == Kind::kFiles ? CodestreamBox(c) : c; };
    const Bytes a = Stream(1), b = Stream(2), c = Stream(3);
    ParserRun run(kind);
    run.Push(wrap(a));
    // From here the owner refuses what it is offered. The push must report that, and the refused
    // picture must come out later in its old place, with no gap or repeat in the times.
    run.owner.addResult = -29;
    run.Note(run.Parser().PushData(wrap(b).data(), static_cast<uint32_t>(wrap(b).size()), kMissingTime, kMissingTime, 0));
    EXPECT_EQ(-29, run.status);
    run.owner.addResult = 0;
    run.status = 0;
    run.Push(wrap(c));
    run.Finish();
    const std::vector<Picture> expected = {{sample(a), 0, 400000}, {sample(b), 400000, 800000},
                                           {sample(c), 800000, 1200000}};
    EXPECT_EQ(expected, run.Pictures());
  }
}

// Every allocation of a hand-over fails once in turn: the picture is retried by the next
// call, and times stay gapless.
TEST(Jpeg2000Parser, AllocationFailuresAreRetried) {
  for (Kind kind : {Kind::kCodestreams, Kind::kFiles}) {
    const auto wrap = [kind](const Bytes& c) { return kind == Kind::kFiles ? j2ktest::Jp2File(c) : c; };
    const auto sample = [kind](const Bytes& c) { return kind == Kind::kFiles ? CodestreamBox(c) : c; };
    const Bytes a = Stream(1), b = Stream(2);
    const std::vector<Picture> expected = {{sample(a), 0, 400000}, {sample(b), 400000, 800000}};
    // Each round fails one later allocation on a fresh run. If Parse made 6 allocations, rounds 1
    // to 6 would be hit and round 7 would pass untouched and end the loop.
    for (uint64_t k = 1;; ++k) {
      ParserRun run(kind);
      // The owner takes nothing at first, so that all bytes are queued before the failures.
      run.owner.addResult = -29;
      run.Push(Concat({wrap(a), wrap(b)}));
      run.owner.addResult = 0;
      int32_t status = 0;
      bool hit = false;
      {
        // The scope covers Parse alone, so the allocations of the setup and of the checks are not
        // counted.
        testsupport::ScopedAllocationFailure failure(k);
        status = run.Parser().Parse(false);
        hit = testsupport::AllocationFailureHit();
      }
      EXPECT_EQ(hit ? -29 : 0, status) << k;
      // Clears the -29 left by the refused push, which Note would otherwise keep.
      run.status = 0;
      run.Note(run.Parser().Parse(false));
      run.Finish();
      EXPECT_EQ(0, run.status) << k;
      EXPECT_EQ(expected, run.Pictures()) << k;
      if (!hit) break;
    }
  }
}

TEST(Jpeg2000Parser, FixturesInAnyPushSizes) {
  struct Row {
    const char* fixture;
    Kind kind;
  } rows[] = {{"jpeg2000_160x120.j2k", Kind::kCodestreams},
              {"jpeg2000_openjpeg.j2k", Kind::kCodestreams},
              {"jpeg2000_comment_eoc.j2k", Kind::kCodestreams},
              {"jpeg2000_160x120.jp2", Kind::kFiles}};
  for (const Row& row : rows) {
    const Bytes data = j2ktest::ReadFixture(row.fixture);
    ASSERT_FALSE(data.empty()) << row.fixture;
    const std::vector<Picture> whole = j2kparsertest::RunAll(row.kind, data);
    ASSERT_EQ(8u, whole.size()) << row.fixture;
    size_t total = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(int64_t(400000) * int64_t(i), whole[i].start);
      total += whole[i].bytes.size();
    }
    // Raw codestreams are all of the data; JP2 files lose their headers.
    if (row.kind == Kind::kCodestreams) {
      EXPECT_EQ(data.size(), total) << row.fixture;
    }
    // The small sizes split markers and box headers across pushes; times are compared as well as
    // bytes.
    for (size_t piece : {1, 3, 7, 188, 4096, 65536}) {
      EXPECT_EQ(whole, j2kparsertest::RunAll(row.kind, data, piece)) << row.fixture << " in pieces of " << piece;
    }
  }
}

// Seeded damage to every fixture, for both parsers: no sanitizer report, no hang, and the
// bytes held never exceed what was pushed.
TEST(Jpeg2000Parser, DamagedFixtures) {
  uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, which would spoil draws like
    // next() % 8, so they are dropped. The fixed seed gives the same damage on every run.
    return state >> 8;
  };
  for (const char* fixture : {"jpeg2000_160x120.j2k", "jpeg2000_openjpeg.j2k", "jpeg2000_comment_eoc.j2k",
                              "jpeg2000_160x120.jp2"}) {
    const Bytes clean = j2ktest::ReadFixture(fixture);
    ASSERT_FALSE(clean.empty());
    for (int round = 0; round < 40; ++round) {
      Bytes data = clean;
      switch (round % 3) {
        case 0:
          for (int i = 0; i < 20; ++i) data[next() % data.size()] ^= static_cast<uint8_t>(1u << (next() % 8));
          break;
        case 1:
          // Leaves 0 to size - 1 bytes; with 0, Push makes no call and only the end of the stream
          // is tested.
          data.resize(next() % data.size());
          break;
        default:
          for (int i = 0; i < 5; ++i) {
            const size_t at = next() % data.size();
            Bytes junk(next() % 64);
            for (uint8_t& byte : junk) byte = static_cast<uint8_t>(next());
            data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), junk.begin(), junk.end());
          }
      }
      for (Kind kind : {Kind::kCodestreams, Kind::kFiles}) {
        ParserRun run(kind);
        run.Push(data, 1 + next() % 5000);
        run.Finish();
        // Damage is not an error to the parser: it may cost samples, but the status stays 0.
        EXPECT_EQ(0, run.status);
        EXPECT_LE(run.maxHeld, data.size());
        size_t total = 0;
        for (const Bytes& s : run.Samples()) total += s.size();
        EXPECT_LE(total, data.size()) << fixture << " round " << round;
      }
    }
  }
}

}  // namespace
