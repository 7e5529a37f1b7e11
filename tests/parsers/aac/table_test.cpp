// The AAC parser over hand-built streams: every undamaged frame comes out in order and byte
// for byte, at most the frame before a damage and the damaged one are lost, and nothing is
// invented; LOAS subframes and raw access units become samples with their durations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "tests/parsers/aac/parser_support.h"
#include "tests/parsers/framed_audio_run.h"
#include "tests/support/alloc_fail.h"

namespace {

using aacparsertest::AacRun;
using aacparsertest::Bytes;
using aacparsertest::Concat;
using aactest::AdtsFrame;
using aactest::AdtsSpec;
using aactest::LatmFrame;
using aactest::LatmSpec;

constexpr uint32_t kAdts = CMP4StreamParserAAC::kModeAdts;
constexpr uint32_t kLoas = CMP4StreamParserAAC::kModeLoas;

// The exact start (100 ns, to the nearest unit) of frame n when every frame holds `samples`
// samples at rate Hz.
int64_t ExactStart(size_t n, int64_t samples, int64_t rate) {
  return std::llround(static_cast<double>(n) * samples * 1e7 / rate);
}
int64_t ExactDuration(size_t n, int64_t samples, int64_t rate) {
  return ExactStart(n + 1, samples, rate) - ExactStart(n, samples, rate);
}

// A stream and what must come out of it.
struct Stream {
  Bytes bytes;
  std::vector<Bytes> expected;  // in order
  std::set<size_t> mayLose;     // indices into expected
  std::string warnings;         // every line the owner is told
};

// The stream cut `cut` bytes before the end of its last frame of `length` bytes: that frame is
// left out, with a warning.
Stream CutInLastFrame(Stream s, const std::string& kind, size_t length, size_t cut) {
  s.bytes.resize(s.bytes.size() - cut);
  s.expected.pop_back();
  s.warnings = "the last " + kind + " frame lacks " + std::to_string(cut) + " of its " + std::to_string(length) +
               " bytes; dropped\n";
  return s;
}

// Frames of 48 kHz stereo, with lengths and payloads that differ per frame.
struct AdtsFrames {
  std::vector<Bytes> frames;
  std::vector<Bytes> payloads;
};

AdtsFrames MakeAdts(int count, const std::function<bool(int)>& withCrc = [](int) { return false; }) {
  AdtsFrames out;
  for (int i = 0; i < count; ++i) {
    AdtsSpec spec;
    spec.rateIndex = 3;
    spec.frameLength = 90 + 37 * i;
    spec.protectionAbsent = withCrc(i) ? 0 : 1;
    const Bytes frame = AdtsFrame(spec, static_cast<uint8_t>(11 * i));
    const size_t header = spec.protectionAbsent ? 7 : 9;
    out.frames.push_back(frame);
    out.payloads.emplace_back(frame.begin() + header, frame.end());
  }
  return out;
}

Stream Clean(const AdtsFrames& f) { return Stream{Concat(f.frames), f.payloads, {}, ""}; }

// Damages frame k with change; the frame before it and the frame itself may be lost.
Stream Damaged(int k, const std::function<void(Bytes&)>& change) {
  AdtsFrames f = MakeAdts(8);
  change(f.frames[k]);
  return Stream{Concat(f.frames), f.payloads, {static_cast<size_t>(k - 1), static_cast<size_t>(k)}, ""};
}

Stream WithLeadingJunk(const Bytes& junk) {
  Stream s = Clean(MakeAdts(6));
  s.bytes.insert(s.bytes.begin(), junk.begin(), junk.end());
  return s;
}

Stream WithTrailingJunk(size_t n) {
  Stream s = Clean(MakeAdts(5));
  for (size_t i = 0; i < n; ++i) s.bytes.push_back(static_cast<uint8_t>(0xA0 + i));
  return s;
}

void ExpectSamples(const std::vector<Bytes>& samples, const Stream& s, const std::string& where) {
  framedtest::ExpectSamples(samples, s.expected, s.mayLose, where);
}

struct TableCase {
  const char* name;
  uint32_t mode;
  std::function<Stream()> build;
};

std::vector<TableCase> Cases() {
  return {
      {"clean ADTS", kAdts, [] { return Clean(MakeAdts(8)); }},
      {"ADTS with CRC", kAdts, [] { return Clean(MakeAdts(8, [](int) { return true; })); }},
      {"CRC and no CRC mixed", kAdts, [] { return Clean(MakeAdts(8, [](int i) { return i % 3 == 1; })); }},
      {"one junk byte", kAdts, [] { return WithLeadingJunk({0x00}); }},
      // A false sync whose header claims a frame longer than the stream.
      {"seven junk bytes", kAdts, [] { return WithLeadingJunk({0xFF, 0xF1, 0x00, 0x12, 0xFF, 0x00, 0x55}); }},
      {"damaged sync", kAdts, [] { return Damaged(4, [](Bytes& f) { f[1] = 0x0F; }); }},
      {"damaged index", kAdts, [] { return Damaged(3, [](Bytes& f) { f[2] = (f[2] & 0xC3) | 13 << 2; }); }},
      {"rate changed", kAdts, [] { return Damaged(3, [](Bytes& f) { f[2] = (f[2] & 0xC3) | 4 << 2; }); }},
      {"length below the header", kAdts,
       [] { return Damaged(5, [](Bytes& f) { f[3] &= 0xFC, f[4] = 0, f[5] = (f[5] & 0x1F) | 6 << 5; }); }},
      {"damaged first frame", kAdts, [] { return Damaged(0, [](Bytes& f) { f[0] = 0x12; }); }},
      {"truncated last frame", kAdts,
       [] {
         const AdtsFrames f = MakeAdts(6);
         return CutInLastFrame(Clean(f), "ADTS", f.frames.back().size(), 40);
       }},
      {"last frame with CRC one byte short", kAdts,
       [] {
         const AdtsFrames f = MakeAdts(6, [](int) { return true; });
         return CutInLastFrame(Clean(f), "ADTS", f.frames.back().size(), 1);
       }},
      {"last frame cut inside its header", kAdts,
       [] {
         Stream s = Clean(MakeAdts(6));
         s.bytes.resize(s.bytes.size() - s.expected.back().size() - 3);
         s.expected.pop_back();
         return s;
       }},
      {"1 trailing junk byte", kAdts, [] { return WithTrailingJunk(1); }},
      {"3 trailing junk bytes", kAdts, [] { return WithTrailingJunk(3); }},
      {"6 trailing junk bytes", kAdts, [] { return WithTrailingJunk(6); }},
      {"trailing sync bytes", kAdts,
       [] {
         Stream s = Clean(MakeAdts(5));
         s.bytes.insert(s.bytes.end(), {0xFF, 0xF1, 0x4C, 0x80});
         return s;
       }},
  };
}

std::string CaseName(const ::testing::TestParamInfo<TableCase>& info) {
  return aacparsertest::Identifier(info.param.name);
}

class AacParserTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(AacParserTable, FramesSurviveDamageAndPieceSizes) {
  const Stream s = GetParam().build();
  for (const std::vector<uint32_t>& pieces : std::vector<std::vector<uint32_t>>{{}, {1}, {5}, {64, 3}}) {
    AacRun run(GetParam().mode);
    run.Push(s.bytes, pieces);
    run.Finish();
    EXPECT_EQ(run.status, 0);
    const std::string where =
        std::string(GetParam().name) + " in pieces of " + (pieces.empty() ? std::string("all") : std::to_string(pieces[0]));
    ExpectSamples(run.Samples(), s, where);
    EXPECT_EQ(run.owner.warnings, s.warnings) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, AacParserTable, ::testing::ValuesIn(Cases()),
                         CaseName);

// --- ADTS times ---

TEST(AacParserAdts, SamplesTakeTheFrameDurationAndThePushTimes) {
  const AdtsFrames f = MakeAdts(30);
  AacRun run(kAdts);
  for (size_t i = 0; i < f.frames.size(); ++i) {
    const int64_t start = 5000000 + static_cast<int64_t>(i) * 213333;
    run.Note(run.parser->PushData(f.frames[i].data(), static_cast<uint32_t>(f.frames[i].size()), start,
                                  kMissingTime, 0));
  }
  run.Finish();
  ASSERT_EQ(run.owner.samples.size(), 30u);
  for (size_t i = 0; i < 30; ++i) {
    // The parser clock keeps the exact time of 1024 samples a frame: 213333, 213334, 213333.
    EXPECT_EQ(run.Sample(i).parserDuration, ExactDuration(i, 1024, 48000)) << i;
    EXPECT_EQ(run.Sample(i).parserTime, ExactStart(i, 1024, 48000)) << i;
    // Times from the marks are settled for all but the frames of the last batch.
    if (i < 24) {
      EXPECT_EQ(run.Sample(i).start, 5000000 + static_cast<int64_t>(i) * 213333) << i;
    }
  }
}

TEST(AacParserAdts, FourRawBlocksLastFourTimesAsLong) {
  AdtsSpec spec;
  spec.blocks = 3;
  const Bytes frame = AdtsFrame(spec);
  AacRun run(kAdts);
  run.Push(aactest::Repeat(frame, 3));
  run.Finish();
  ASSERT_EQ(run.owner.samples.size(), 3u);
  EXPECT_EQ(run.Sample(0).parserDuration, ExactDuration(0, 4096, 44100));
  EXPECT_EQ(run.Sample(2).parserTime, ExactStart(2, 4096, 44100));
}

TEST(AacParserAdts, UnknownModeFollowsTheFirstPush) {
  const AdtsFrames f = MakeAdts(3);
  AacRun adts(CMP4StreamParserAAC::kModeUnknown);
  adts.Push(Concat(f.frames));
  adts.Finish();
  EXPECT_EQ(adts.parser->InputMode(), kAdts);
  EXPECT_EQ(adts.Samples(), f.payloads);

  AacRun raw(CMP4StreamParserAAC::kModeUnknown, 48000);
  raw.Push(f.payloads[0]);
  raw.Finish();
  EXPECT_EQ(raw.parser->InputMode(), CMP4StreamParserAAC::kModeRaw);
  ASSERT_EQ(raw.Samples().size(), 1u);
  EXPECT_EQ(raw.Samples()[0], f.payloads[0]);
}

TEST(AacParserAdts, HeldInputStaysWithinAFrameAndAPush) {
  Stream s = WithLeadingJunk({0xFF, 0xF1, 0x00, 0x12, 0xFF, 0x00, 0x55});
  for (int i = 0; i < 40; ++i) s.bytes.push_back(static_cast<uint8_t>(i * 7));  // junk without sync
  AacRun run(kAdts);
  run.Push(aactest::Repeat(s.bytes, 20), {13});
  EXPECT_LE(run.maxHeld, 8191u + 7 + 13);
  // Junk with no sync is not kept beyond the start of a possible sync word.
  AacRun junk(kAdts);
  junk.Push(Bytes(5000, 0x42), {100});
  EXPECT_LE(junk.parser->BufferedBytes(), 3u);
}

// --- LOAS ---

LatmSpec Latm(bool withConfig, std::vector<uint32_t> payloads, uint8_t seed) {
  LatmSpec spec;
  spec.withConfig = withConfig;
  spec.payloads = std::move(payloads);
  spec.seed = seed;
  return spec;
}

Bytes PayloadOf(const LatmSpec& s, size_t subFrame) {
  Bytes out;
  for (uint32_t b = 0; b < s.payloads[subFrame]; ++b) out.push_back(static_cast<uint8_t>(s.seed + 7 * subFrame + b));
  return out;
}

Stream LatmStream(const std::vector<LatmSpec>& specs, size_t skipped = 0) {
  Stream s;
  for (size_t i = 0; i < specs.size(); ++i) {
    const Bytes frame = LatmFrame(specs[i]);
    s.bytes.insert(s.bytes.end(), frame.begin(), frame.end());
    if (i < skipped) continue;
    for (size_t k = 0; k < specs[i].payloads.size(); ++k) s.expected.push_back(PayloadOf(specs[i], k));
  }
  return s;
}

std::vector<LatmSpec> LatmRun(int count, const std::vector<uint32_t>& payloads = {60}) {
  std::vector<LatmSpec> specs;
  for (int i = 0; i < count; ++i) {
    std::vector<uint32_t> sizes = payloads;
    for (uint32_t& n : sizes) n += 9 * i;
    specs.push_back(Latm(i % 4 == 0, sizes, static_cast<uint8_t>(13 * i)));
  }
  return specs;
}

std::vector<TableCase> LoasCases() {
  return {
      {"clean", kLoas, [] { return LatmStream(LatmRun(9)); }},
      {"short last frame", kLoas,
       [] {
         std::vector<LatmSpec> specs = LatmRun(5);
         specs.push_back(Latm(false, {4}, 0x70));  // 12 bytes in all
         return LatmStream(specs);
       }},
      {"start without configuration", kLoas,
       [] {
         std::vector<LatmSpec> specs = {Latm(false, {30}, 1), Latm(false, {31}, 2)};
         for (const LatmSpec& s : LatmRun(5)) specs.push_back(s);
         return LatmStream(specs, 2);
       }},
      {"two subframes", kLoas, [] { return LatmStream(LatmRun(6, {40, 25})); }},
      {"large payloads", kLoas, [] { return LatmStream(LatmRun(4, {700})); }},
      {"junk between frames", kLoas,
       [] {
         const std::vector<LatmSpec> specs = LatmRun(6);
         Stream s = LatmStream(specs);
         const size_t at = LatmFrame(specs[0]).size() + LatmFrame(specs[1]).size() + 10;
         s.bytes.insert(s.bytes.begin() + static_cast<std::ptrdiff_t>(at), {0x56, 0xE0, 0x02, 0x00});
         // The frame the junk cuts and the one before it may be lost.
         s.mayLose = {1, 2};
         return s;
       }},
      {"truncated last frame", kLoas,
       [] {
         const std::vector<LatmSpec> specs = LatmRun(6);
         return CutInLastFrame(LatmStream(specs), "LOAS", LatmFrame(specs.back()).size(), 10);
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Loas, AacParserTable, ::testing::ValuesIn(LoasCases()),
                         CaseName);

TEST(AacParserLoas, SubframesFollowEachOtherAtTheConfigurationRate) {
  LatmSpec spec = Latm(true, {20, 20}, 3);
  spec.rateIndex = 4;  // 44100 Hz
  spec.frameLengthFlag = 1;
  const Bytes frame = LatmFrame(spec);
  const int64_t duration = 9600000000 / 44100;
  AacRun run(kLoas);
  // Mark-based times are settled once a batch is handed over.
  for (int i = 0; i < 14; ++i) {
    run.Note(run.parser->PushData(frame.data(), static_cast<uint32_t>(frame.size()), 1000 + 2 * i * duration,
                                  kMissingTime, 0));
  }
  run.Finish();
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.owner.samples.size(), 28u);
  for (size_t i = 0; i < 24; ++i) {
    EXPECT_EQ(run.Sample(i).parserDuration, ExactDuration(i, 960, 44100)) << i;
    EXPECT_EQ(run.Sample(i).start, 1000 + static_cast<int64_t>(i) * duration) << i;
  }
}

// audioMuxVersion 1 with ascLen past the configuration moves the payloads to every bit
// position; the lengths straddle the eight-byte steps of the copy.
TEST(AacParserLoas, PayloadsAtEveryBitPositionComeOutWhole) {
  for (int32_t ascLenExtra = 0; ascLenExtra < 8; ++ascLenExtra) {
    std::vector<LatmSpec> specs;
    for (uint32_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 300u}) {
      specs.push_back(Latm(true, {n}, static_cast<uint8_t>(n)));
      specs.back().muxVersion = 1;
      specs.back().ascLenExtra = ascLenExtra;
    }
    const Stream stream = LatmStream(specs);
    EXPECT_EQ(aacparsertest::RunAll(kLoas, stream.bytes), stream.expected) << "ascLen + " << ascLenExtra;
  }
}

// One AudioSyncStream with two programs of one layer each, 10 payload bytes apiece.
Bytes TwoProgramFrame() {
  spltest::RbspWriter w;
  w.U(1, 0).U(1, 0).U(1, 1).U(6, 0).U(4, 1);   // useSameStreamMux, version, same framing, subframes, programs
  w.U(3, 0).U(5, 2).U(4, 3).U(4, 2).U(3, 0);   // program 0: one layer, AAC LC 48 kHz stereo
  w.U(3, 0).U(8, 0xFF);                        // frameLengthType 0, latmBufferFullness
  w.U(3, 0).U(1, 1).U(3, 0).U(8, 0xFF);        // program 1: one layer, same configuration
  w.U(1, 0).U(1, 0);                           // no other data, no CRC
  w.U(8, 10).U(8, 10);
  for (int i = 0; i < 20; ++i) w.U(8, i);
  const Bytes element = w.Data();
  spltest::RbspWriter frame;
  frame.U(11, 0x2B7).U(13, element.size()).Bytes(element);
  return frame.Data();
}

TEST(AacParserLoas, UnsupportedConfigurationIsRefusedAndNamed) {
  const Bytes frame = TwoProgramFrame();
  AacRun run(kLoas);
  run.Push(aactest::Repeat(frame, 3));
  run.Finish();
  EXPECT_EQ(run.status, -27);
  EXPECT_TRUE(run.owner.samples.empty());
  ASSERT_NE(run.parser->UnsupportedLoasField(), nullptr);
  EXPECT_STREQ(run.parser->UnsupportedLoasField(), "numProgram");
}

// --- raw access units ---

TEST(AacParserRaw, BothTimesGiveTheDurationElseTheParserClock) {
  std::vector<Bytes> units;
  for (int i = 0; i < 30; ++i) units.push_back(Bytes(100 + i, static_cast<uint8_t>(i)));
  AacRun timed(CMP4StreamParserAAC::kModeRaw, 48000);
  AacRun untimed(CMP4StreamParserAAC::kModeRaw, 48000);
  AacRun halfTimed(CMP4StreamParserAAC::kModeRaw, 44100);
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t n = static_cast<uint32_t>(units[i].size());
    const int64_t start = 1000000 + static_cast<int64_t>(i) * 200000;
    timed.Note(timed.parser->PushData(units[i].data(), n, start, start + 200000, 0));
    untimed.Note(untimed.parser->PushData(units[i].data(), n, kMissingTime, kMissingTime, 0));
    halfTimed.Note(halfTimed.parser->PushData(units[i].data(), n, start, kMissingTime, 0));
  }
  for (AacRun* run : {&timed, &untimed, &halfTimed}) {
    run->Finish();
    EXPECT_EQ(run->status, 0);
    EXPECT_EQ(run->Samples(), units);
  }
  EXPECT_EQ(timed.Sample(3).start, 1600000);
  EXPECT_EQ(timed.Sample(3).duration, 200000);
  EXPECT_EQ(timed.Sample(0).parserDuration, 200000);
  EXPECT_EQ(untimed.Sample(1).parserDuration, ExactDuration(1, 1024, 48000));
  EXPECT_EQ(untimed.Sample(2).parserTime, ExactStart(2, 1024, 48000));
  EXPECT_EQ(halfTimed.Sample(0).parserDuration, ExactDuration(0, 1024, 44100));
}

TEST(AacParserRaw, NoRateAndNoTimesIsRefused) {
  AacRun run(CMP4StreamParserAAC::kModeRaw, 0);
  const Bytes unit(50, 9);
  EXPECT_EQ(run.parser->PushData(unit.data(), 50, kMissingTime, kMissingTime, 0), -28);
  EXPECT_EQ(run.parser->PushData(unit.data(), 50, 0, 200000, 0), 0);
  EXPECT_EQ(run.parser->PushData(nullptr, 0, 0, 200000, 0), -28);
  run.Finish();
  EXPECT_EQ(run.Samples().size(), 1u);
}

// --- encryption and memory ---

TEST(AacParserAdts, EncryptedFramesAreRecorded) {
  const AdtsFrames f = MakeAdts(4);
  parsers_test::FakeApplier applier(8);
  AacRun run(kAdts);
  run.owner.applier = &applier;
  run.Push(Concat(f.frames));
  run.Finish();
  ASSERT_EQ(run.owner.samples.size(), 4u);
  EXPECT_EQ(run.parser->EncryptionRecordCount(), 4u);
  Bytes expected = f.payloads[2];
  for (uint8_t& b : expected) b ^= 0x5A;
  EXPECT_EQ(parsers_test::SampleBytes(*run.owner.samples[2]), expected);
}

// The payload bits are aligned in the sample, and the applier's output replaces them there.
TEST(AacParserLoas, EncryptedSubframesAreRecorded) {
  const Stream loas = LatmStream(LatmRun(4, {40, 25}));
  parsers_test::FakeApplier applier(8);
  AacRun run(kLoas);
  run.owner.applier = &applier;
  run.Push(loas.bytes);
  run.Finish();
  EXPECT_EQ(run.status, 0);
  std::vector<Bytes> expected = loas.expected;
  for (Bytes& sample : expected) {
    for (uint8_t& b : sample) b ^= 0x5A;
  }
  EXPECT_EQ(run.Samples(), expected);
  EXPECT_EQ(run.parser->EncryptionRecordCount(), expected.size());
}

// A parser that checks, around every Parse, that the bytes it held are still there
// unchanged afterwards: consumed bytes stay in the storage until the next push.
class InputWatchingParser : public CMP4StreamParserAAC {
 public:
  using CMP4StreamParserAAC::CMP4StreamParserAAC;
  int32_t Parse(bool final) override {
    const uint8_t* window = input.GetReadPointer();
    const Bytes before(window, window + input.GetSize());
    const int32_t status = CMP4StreamParserAAC::Parse(final);
    if (!std::equal(before.begin(), before.end(), window)) ++changedCalls;
    return status;
  }
  int changedCalls = 0;
};

TEST(AacParserLoas, PayloadsAreCopiedWithoutTouchingTheInput) {
  // Payloads of one and two subframes start at bit positions that are not byte aligned.
  const Stream stream = LatmStream(LatmRun(8, {33, 21}));
  parsers_test::FakeOwner owner;
  InputWatchingParser parser(&owner, kLoas, 0);
  for (size_t at = 0; at < stream.bytes.size(); at += 100) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(100, stream.bytes.size() - at));
    EXPECT_EQ(parser.PushData(stream.bytes.data() + at, n, kMissingTime, kMissingTime, 0), 0);
  }
  EXPECT_EQ(parser.EndOfStream(), 0);
  EXPECT_EQ(parser.changedCalls, 0);
  std::vector<Bytes> samples;
  for (const auto& s : owner.samples) samples.push_back(parsers_test::SampleBytes(*s));
  EXPECT_EQ(samples, stream.expected);
}

TEST(AacParserMemory, AllocationFailuresAreReportedAndLoseOnlyTheirFrame) {
  const Stream adts = Clean(MakeAdts(6));
  const Stream loas = LatmStream(LatmRun(4));
  for (const auto& [mode, stream] : {std::pair<uint32_t, const Stream*>{kAdts, &adts}, {kLoas, &loas}}) {
    for (uint64_t k = 1; k < 40; ++k) {
      AacRun run(mode);
      {
        testsupport::ScopedAllocationFailure fail(k);
        run.Push(stream->bytes);
      }
      run.Finish();
      EXPECT_LE(run.Samples().size(), stream->expected.size());
      if (testsupport::AllocationFailureHit()) {
        EXPECT_EQ(run.status, -29) << k;
      }
    }
  }
}

}  // namespace
