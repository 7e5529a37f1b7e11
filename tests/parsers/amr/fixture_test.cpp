// The AMR parser over the committed AMR fixtures: the same frames whatever the push sizes, and
// damaged copies (bit flips, truncation, junk) parse without holding more than a frame beyond
// the last push.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "e2e/oracle.h"
#include "parsers/amr/parser.h"
#include "spl/amr/amr_frames.h"
#include "tests/parsers/framed_audio_run.h"

namespace {

using framedtest::Bytes;

const char* const kFixtures[] = {"amr_nb_122.amr", "amr_nb_modes.amr", "amr_nb_dtx.amr", "amr_wb_2385.amr",
                                 "amr_wb_1265.amr"};
// The longest frame of either band: wide-band type 8, one header byte and 60 payload bytes.
constexpr uint32_t kLongestFrame = 61;

Bytes Fixture(const std::string& name) {
  const std::string bytes = oracle::ReadFile(oracle::FixturePath(name));
  return Bytes(bytes.begin(), bytes.end());
}

// The frames of an undamaged stream, walked by the sizes of their types.
std::vector<Bytes> FramesOf(const Bytes& stream) {
  // The magics are "#!AMR\n" and "#!AMR-WB\n", so byte 5 is a line feed in one and a dash in the
  // other. They take 6 and 9 bytes, where the first frame starts. The stream must hold at least
  // six bytes.
  const bool wide = stream[5] != '\n';
  std::vector<Bytes> frames;
  for (size_t at = wide ? 9 : 6; at < stream.size();) {
    const uint32_t size = SPL_AMR::FrameSize(SPL_AMR::FrameType(stream[at]), wide);
    frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                        stream.begin() + static_cast<std::ptrdiff_t>(at + size));
    // The walk trusts each header. A type of size 0 would never advance and a cut frame would read
    // past the end, so this is for undamaged fixtures only.
    at += size;
  }
  return frames;
}

TEST(AmrFixtures, SameFramesInEveryPieceSize) {
  for (const char* name : kFixtures) {
    framedtest::Stream s;
    s.bytes = Fixture(name);
    ASSERT_FALSE(s.bytes.empty()) << name;
    s.expected = FramesOf(s.bytes);
    // 150 frames of 20 ms are three seconds. The fixed count also catches a fixture that was
    // replaced or walked wrongly, which comparing the parser with FramesOf might not show.
    EXPECT_EQ(s.expected.size(), 150u) << name;
    framedtest::ExpectInEveryPieceSize<CMP4StreamParserAMR>(s, name);
  }
}

TEST(AmrFixtures, DamagedCopiesParseWithinBounds) {
  // The fixed seed makes a failing round repeatable. All fixtures share the one generator, so an
  // added fixture or an extra draw changes the damage of everything after it.
  std::mt19937 random(26);
  for (const char* name : kFixtures) {
    const Bytes clean = Fixture(name);
    // The band is read from the clean copy, because damage can hit the magic or leave fewer than
    // six bytes.
    const bool wide = clean[5] != '\n';
    for (int round = 0; round < 60; ++round) {
      Bytes damaged = clean;
      // Of the 60 rounds, 20 each flip bits, truncate and insert junk.
      switch (round % 3) {
        case 0:
          for (int k = 0; k < 8; ++k) damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
          break;
        case 1:
          // The new size runs from 0 to one below the old one. At 0 the push loop does not run and
          // the parser sees only the end of the stream.
          damaged.resize(random() % damaged.size());
          break;
        default:
          for (int k = 0; k < 4; ++k) {
            const Bytes junk(1 + random() % 40, static_cast<uint8_t>(random()));
            damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(random() % damaged.size()), junk.begin(), junk.end());
          }
      }
      parsers_test::FakeOwner owner;
      CMP4StreamParserAMR parser(&owner);
      const size_t piece = 1 + random() % 300;
      for (size_t at = 0; at < damaged.size(); at += piece) {
        const uint32_t n = static_cast<uint32_t>(std::min(piece, damaged.size() - at));
        // The status is not checked: a copy with a broken magic may be refused, yet the limits on
        // held bytes apply to it as well.
        parser.PushData(damaged.data() + at, n, kMissingTime, kMissingTime, 0);
        // Less than one longest frame may remain from earlier pushes, plus the n bytes just given.
        ASSERT_LT(parser.BufferedBytes(), kLongestFrame + n) << name << " round " << round;
      }
      parser.EndOfStream();
      EXPECT_EQ(parser.BufferedBytes(), 0u);
      for (const auto& sample : owner.samples) {
        const Bytes bytes = parsers_test::SampleBytes(*sample);
        ASSERT_FALSE(bytes.empty());
        // Damage may change which frames come out, but each one must have the size its own header
        // byte calls for.
        EXPECT_EQ(bytes.size(), SPL_AMR::FrameSize(SPL_AMR::FrameType(bytes[0]), wide)) << name;
      }
    }
  }
}

}  // namespace
