// The AMR parser over hand-built streams of both bands: every undamaged frame comes out once,
// whole, in order and lasting 20 ms, whatever the push sizes; the magic is taken once.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "parsers/amr/parser.h"
#include "tests/parsers/framed_audio_run.h"

namespace {

using framedtest::Bytes;
using framedtest::Stream;

// Frame sizes by type, header byte included; 0 marks a type that has no frame. Type 7 carries 244
// bits in 20 ms, which is 31 bytes and the header, so 32. Type 15 is a header alone. The tables
// are written out here so that the expected frames do not depend on SPL_AMR::FrameSize.
const uint32_t kNarrowSizes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};
const uint32_t kWideSizes[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 0, 0, 0, 0, 1, 1};
const std::string kNarrowMagic = "#!AMR\n";
const std::string kWideMagic = "#!AMR-WB\n";

// A frame of the type (Q bit set) whose payload bytes are i, i + 1, ...; payload bytes may
// look like any header.
Bytes Frame(uint32_t type, bool wide, uint8_t i) {
  // The type sits in bits 3 to 6 and the Q bit is 0x04, so type 7 gives 0x3C.
  Bytes f(1, static_cast<uint8_t>(type << 3 | 0x04));
  const uint32_t size = (wide ? kWideSizes : kNarrowSizes)[type];
  // Payload byte k is i + 29k modulo 256: for i = 7 the bytes run 36, 65, 94. The type must have a
  // nonzero size, since the header byte is pushed in any case.
  for (uint32_t k = 1; k < size; ++k) f.push_back(static_cast<uint8_t>(i + k * 29));
  return f;
}

std::vector<Bytes> Frames(const std::vector<uint32_t>& types, bool wide) {
  std::vector<Bytes> frames;
  // The start value differs from frame to frame, so equal types still differ in payload and a lost
  // or repeated frame shows. Frames of size 1 have no payload and can only be told by their count.
  for (size_t i = 0; i < types.size(); ++i) frames.push_back(Frame(types[i], wide, static_cast<uint8_t>(i * 7)));
  return frames;
}

Stream WithMagic(const std::vector<uint32_t>& types, bool wide) {
  Stream s = framedtest::Clean(Frames(types, wide));
  const std::string& magic = wide ? kWideMagic : kNarrowMagic;
  // The magic goes into the bytes but not into expected, because it belongs to no sample.
  s.bytes.insert(s.bytes.begin(), magic.begin(), magic.end());
  return s;
}

// The stream with junk bytes of reserved types inserted before frame k.
Stream WithJunk(Stream s, size_t k, const Bytes& junk) {
  // The position is counted back from the end, so the length of the magic need not be known. With
  // six frames of 32 bytes and k = 3, 198 - 96 gives 102, which is 6 + 3 * 32. It holds only while
  // the stream still ends with its last expected frame; k = 0 lands right after the magic.
  size_t at = s.bytes.size();
  for (size_t i = s.expected.size(); i > k; --i) at -= s.expected[i - 1].size();
  s.bytes.insert(s.bytes.begin() + static_cast<std::ptrdiff_t>(at), junk.begin(), junk.end());
  return s;
}

// Spells out runs of (type, count): {{7, 2}, {0, 1}} becomes 7, 7, 0. Counts must not be negative,
// as they are cast to size_t.
std::vector<uint32_t> Repeat(std::initializer_list<std::pair<uint32_t, int>> runs) {
  std::vector<uint32_t> types;
  for (const auto& run : runs) types.insert(types.end(), static_cast<size_t>(run.second), run.first);
  return types;
}

struct Case {
  const char* name;
  std::function<Stream()> build;
};

std::vector<Case> Cases() {
  return {
      {"magic only", [] { return WithMagic({}, false); }},
      {"every narrow-band type", [] { return WithMagic({0, 1, 2, 3, 4, 5, 6, 7, 8, 15, 7}, false); }},
      {"every wide-band type", [] { return WithMagic({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 8}, true); }},
      {"mode change", [] { return WithMagic(Repeat({{7, 5}, {0, 5}, {4, 5}, {7, 5}}), false); }},
      {"SID and no-data runs", [] { return WithMagic(Repeat({{7, 4}, {8, 1}, {15, 7}, {8, 1}, {15, 7}, {7, 4}}), false); }},
      {"wide-band DTX", [] { return WithMagic(Repeat({{2, 4}, {9, 1}, {15, 7}, {14, 1}, {2, 4}}), true); }},
      {"reserved type between frames", [] { return WithJunk(WithMagic(Repeat({{7, 6}}), false), 3, {0x4C}); }},
      {"junk between frames", [] {
         // These headers name the wide-band types 10 to 13, all of size 0, and the last two have
         // the Q bit clear. Junk with a valid type would be taken for a frame and swallow real
         // data.
         return WithJunk(WithMagic(Repeat({{2, 6}}), true), 2, {0x54, 0x5C, 0x64, 0x6C, 0x50, 0x58});
       }},
      {"junk right after the magic", [] { return WithJunk(WithMagic(Repeat({{7, 4}}), false), 0, {0x4C, 0x74}); }},
      {"truncated last frame", [] {
         Stream s = WithMagic(Repeat({{7, 6}}), false);
         s.bytes.resize(s.bytes.size() - 5);
         // An AMR frame cut short is dropped whole: 27 of its 32 bytes are there, and no sample is
         // expected for them.
         s.expected.pop_back();
         return s;
       }},
  };
}

class AmrParserTable : public ::testing::TestWithParam<Case> {};

TEST_P(AmrParserTable, UndamagedFramesComeOutWhole) {
  const Stream s = GetParam().build();
  framedtest::ExpectInEveryPieceSize<CMP4StreamParserAMR>(s, GetParam().name);
  framedtest::Run<CMP4StreamParserAMR> run;
  run.Push(s.bytes, 1);
  run.Finish();
  // 200000 units of 100 ns are 20 ms, for speech, SID and no-data frames alike. The case with only
  // the magic has no samples, so nothing is checked here for it.
  for (size_t i = 0; i < run.owner.samples.size(); ++i) EXPECT_EQ(run.Sample(i).parserDuration, 200000) << i;
}

INSTANTIATE_TEST_SUITE_P(Streams, AmrParserTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// A magic split across pushes is taken once; its line feed is never read as a frame header.
TEST(AmrParser, MagicSplitAcrossPushes) {
  // Both cuts, after 1 and after 3 bytes, fall within "#!AMR", which the two magics share, so the
  // band is still open after the first push.
  for (const auto& split : {std::pair<bool, size_t>{false, 1}, std::pair<bool, size_t>{true, 3}}) {
    const Stream s = WithMagic(Repeat({{split.first ? 8u : 7u, 5}}), split.first);
    framedtest::Run<CMP4StreamParserAMR> run;
    const Bytes head(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(split.second));
    const Bytes rest(s.bytes.begin() + static_cast<std::ptrdiff_t>(split.second), s.bytes.end());
    run.Push(head);
    // An incomplete magic is no error yet; the parser has to wait for the rest.
    EXPECT_EQ(run.status, 0);
    run.Push(rest);
    run.Finish();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.Samples(), s.expected) << "split after " << split.second;
  }
}

TEST(AmrParser, FramesTimedEndToEndAtBothRates) {
  for (bool wide : {false, true}) {
    framedtest::Run<CMP4StreamParserAMR> run;
    // Type 2 has 16 bytes in narrow band and 33 in wide band, yet frame 59 starts at 11800000 in
    // both, so timing must not follow the byte count.
    run.Push(WithMagic(Repeat({{2, 60}}), wide).bytes);
    run.Finish();
    ASSERT_EQ(run.owner.samples.size(), 60u);
    EXPECT_EQ(run.Sample(59).parserTime, 59 * 200000);
    EXPECT_EQ(run.Sample(59).parserDuration, 200000);
  }
}

TEST(AmrParser, DataWithoutMagicIsRefused) {
  framedtest::Run<CMP4StreamParserAMR> run;
  // 0x3C is a valid header of narrow-band type 7, so these 64 bytes would pass as two frames of
  // 32. Only the absence of the magic makes the parser refuse them.
  run.Push(Bytes(64, 0x3C));
  EXPECT_EQ(run.status, -30);
  // A magic later on does not start the stream: what comes out does not depend on the pushes.
  run.Push(WithMagic(Repeat({{7, 3}}), false).bytes);
  run.Finish();
  EXPECT_TRUE(run.owner.samples.empty());
}

}  // namespace
