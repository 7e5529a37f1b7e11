// The AAC parser over the committed ADTS and LOAS fixtures: the samples agree with ffprobe's
// packets, do not depend on the sizes of the pushes, and damaged copies end cleanly.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "tests/e2e/oracle.h"
#include "tests/parsers/aac/parser_support.h"

namespace {

using aacparsertest::AacRun;
using aacparsertest::Bytes;

// The name is a fixture file name in kFixtures, but RunFixture uses it only to label failures, so
// the last test passes plain "adts" and "latm".
struct Fixture {
  const char* name;
  uint32_t mode;
};

constexpr uint32_t kAdts = CMP4StreamParserAAC::kModeAdts;
constexpr uint32_t kLoas = CMP4StreamParserAAC::kModeLoas;

const Fixture kFixtures[] = {
    {"aac_lc.adts", kAdts},           {"aac_44100_stereo_mpeg2.adts", kAdts}, {"aac_22050_mono.adts", kAdts},
    {"aac_8000_mono.adts", kAdts},    {"aac_48000_5_1.adts", kAdts},          {"aac_96000_stereo.adts", kAdts},
    {"aac_lc.latm", kLoas},           {"aac_22050_mono.latm", kLoas},         {"aac_48000_5_1.latm", kLoas},
    {"aac_silence_1s.latm", kLoas},
};

// What one run hands over: bytes and parser times of every sample.
struct Outcome {
  std::vector<Bytes> bytes;
  // Pushes carry no times, so these pairs (time, duration) come from the parser's own clock and
  // can be compared exactly between runs.
  std::vector<std::pair<int64_t, int64_t>> times;
  bool operator==(const Outcome& o) const { return bytes == o.bytes && times == o.times; }
};

// Empty pieces push the stream at once. Finish must come before the samples are read, because the
// end of the stream releases the last frames.
Outcome RunFixture(const Fixture& f, const Bytes& stream, const std::vector<uint32_t>& pieces) {
  AacRun run(f.mode);
  run.Push(stream, pieces);
  run.Finish();
  EXPECT_EQ(run.status, 0) << f.name;
  Outcome out;
  out.bytes = run.Samples();
  for (size_t i = 0; i < out.bytes.size(); ++i) out.times.emplace_back(run.Sample(i).parserTime, run.Sample(i).parserDuration);
  return out;
}

// ADTS with a CRC: protection_absent 0, two CRC bytes after each header, lengths + 2.
Bytes WithCrc(const Bytes& adts) {
  Bytes out;
  // Walks from header to header, so the input must be undamaged and start on a frame; a tail
  // shorter than a 7-byte header is left out.
  for (size_t at = 0; at + 7 <= adts.size();) {
    // The 13-bit frame length, header included, spans three bytes: a length of 300 is stored as 0,
    // 37 and 4, read back as 37 * 8 + 4.
    const uint32_t length = (adts[at + 3] & 3u) << 11 | adts[at + 4] << 3 | adts[at + 5] >> 5;
    Bytes frame(adts.begin() + static_cast<std::ptrdiff_t>(at), adts.begin() + static_cast<std::ptrdiff_t>(at + length));
    frame[1] &= 0xFE;
    const uint32_t crcLength = length + 2;
    // Only the length bits change; the masks keep the neighbouring fields in bytes 3 and 5. For
    // 300 the new length 302 is stored as 0, 37 and 6.
    frame[3] = static_cast<uint8_t>((frame[3] & 0xFC) | crcLength >> 11);
    frame[4] = static_cast<uint8_t>(crcLength >> 3);
    frame[5] = static_cast<uint8_t>((frame[5] & 0x1F) | (crcLength & 7) << 5);
    // Fixed bytes, not a CRC computed from the frame: the comparison with the plain stream expects
    // the parser to skip them, not to verify them.
    frame.insert(frame.begin() + 7, {0xC5, 0x3A});
    out.insert(out.end(), frame.begin(), frame.end());
    // Steps by the old length, since the position refers to the input without CRCs.
    at += length;
  }
  return out;
}

std::vector<uint32_t> ProbePacketSizes(const std::string& file) {
  std::string out;
  oracle::RunCommand("ffprobe -v error -select_streams a:0 -show_entries packet=size -of csv=p=0 " +
                         oracle::ShellQuote(file),
                     &out, nullptr);
  std::vector<uint32_t> sizes;
  std::istringstream lines(out);
  // Reading stops at the first text that is not a number. A command that printed no sizes gives an
  // empty list, which the caller asserts against.
  for (uint32_t n; lines >> n;) sizes.push_back(n);
  return sizes;
}

class AacParserFixtures : public ::testing::TestWithParam<Fixture> {};

TEST_P(AacParserFixtures, SamplesMatchTheProbedPackets) {
  REQUIRE_ORACLE();
  const Fixture& f = GetParam();
  const Outcome whole = RunFixture(f, aactest::ReadFixture(f.name), {});
  const std::vector<uint32_t> packets = ProbePacketSizes(oracle::FixturePath(f.name));
  ASSERT_FALSE(packets.empty());
  ASSERT_EQ(whole.bytes.size(), packets.size());
  // For LOAS only the number of packets is compared, not their sizes.
  if (f.mode == kAdts) {
    // ffprobe counts the 7 header bytes of each frame.
    for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(whole.bytes[i].size() + 7, packets[i]) << i;
  }
}

TEST_P(AacParserFixtures, PushSizesDoNotChangeTheSamples) {
  const Fixture& f = GetParam();
  const Bytes stream = aactest::ReadFixture(f.name);
  const Outcome whole = RunFixture(f, stream, {});
  // Keeps the comparisons below from passing on empty or nearly empty results.
  ASSERT_GT(whole.bytes.size(), 10u);
  // Pieces of 1 and 3 bytes split every frame header across pushes.
  for (uint32_t piece : {1u, 3u, 7u, 188u, 4096u, 65536u}) {
    EXPECT_TRUE(RunFixture(f, stream, {piece}) == whole) << f.name << " in pieces of " << piece;
  }
  if (f.mode == kAdts) {
    const Outcome crc = RunFixture(f, WithCrc(stream), {7});
    EXPECT_TRUE(crc == whole) << f.name << " with CRC";
  }
}

// Bit flips, truncation and inserted junk with a fixed seed: every run ends, holds at most
// two of the longest frames and a push, and hands over frames of possible sizes only.
TEST_P(AacParserFixtures, DamagedCopiesEndCleanly) {
  const Fixture& f = GetParam();
  const Bytes stream = aactest::ReadFixture(f.name);
  ASSERT_FALSE(stream.empty());
  // Seeded from the fixture's size, so a failing round repeats exactly as long as the file is
  // unchanged.
  std::mt19937 random(0xAAC0 + static_cast<uint32_t>(stream.size()));
  // A LOAS frame is a 3-byte header plus a 13-bit length of at most 8191; an ADTS length already
  // includes its header, so the bound covers both.
  constexpr size_t kLongestFrame = 3 + 8191;
  for (int round = 0; round < 40; ++round) {
    Bytes damaged = stream;
    for (int flips = 1 + random() % 20; flips > 0; --flips) damaged[random() % damaged.size()] ^= 1u << (random() % 8);
    if (round % 3 == 0) damaged.resize(random() % damaged.size());
    // Some rounds are both cut and given junk, such as round 9. The cut may leave no bytes, so the
    // insert position is taken modulo size + 1, which also allows appending.
    if (round % 4 == 1) {
      Bytes junk(1 + random() % 600);
      // About a third of the junk is 0xFF, the first byte of an ADTS sync word, to provoke false
      // syncs.
      for (uint8_t& b : junk) b = static_cast<uint8_t>(random() % 3 == 0 ? 0xFF : random());
      damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(random() % (damaged.size() + 1)), junk.begin(), junk.end());
    }
    const uint32_t piece = 1 + random() % 3000;
    AacRun run(f.mode);
    run.Push(damaged, {piece});
    // The status is not checked, as damage may be reported as an error; only the held bytes, the
    // drained buffer and the sample sizes are.
    EXPECT_LT(run.maxHeld, 2 * kLongestFrame + piece) << f.name << " round " << round;
    run.Finish();
    EXPECT_EQ(run.parser->BufferedBytes(), 0u);
    for (const Bytes& sample : run.Samples()) ASSERT_LE(sample.size(), kLongestFrame) << f.name << " round " << round;
  }
}

// Test names allow no dots, so "aac_lc.adts" becomes "aac_lc_adts"; the kept extension tells it
// from the LOAS form.
INSTANTIATE_TEST_SUITE_P(All, AacParserFixtures, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& info) { return aacparsertest::Identifier(info.param.name); });

}  // namespace

namespace {

// The ADTS and LOAS fixtures of one source carry the same access units.
TEST(AacParserFixtureForms, AdtsAndLoasOfOneSourceGiveTheSameSamples) {
  for (const char* base : {"aac_lc", "aac_22050_mono", "aac_48000_5_1"}) {
    const std::string name(base);
    const Outcome adts = RunFixture({"adts", kAdts}, aactest::ReadFixture(name + ".adts"), {});
    const Outcome loas = RunFixture({"latm", kLoas}, aactest::ReadFixture(name + ".latm"), {});
    ASSERT_FALSE(adts.bytes.empty()) << base;
    // Outcome equality covers times too, so both forms must also yield the same frame durations.
    EXPECT_TRUE(adts == loas) << base;
  }
}

}  // namespace
