// Seeded mutations of the AC-3, E-AC-3 and MPEG audio fixtures (bit flips, cuts, junk) run
// through the detectors and the parsers: every run ends, and no sample is empty or longer
// than a sample can be.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "parsers/ac3/parser.h"
#include "parsers/mpeg_audio/parser.h"
#include "spl/ac3/ac3_detector.h"
#include "spl/mpeg_audio/mpeg_audio_detector.h"
#include "tests/parsers/framed_audio_run.h"

namespace {

using framedtest::Bytes;

// A fixture that cannot be opened reads as no bytes at all, which RunMutations then reports by its
// name.
Bytes Fixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A linear congruential generator modulo 2^32, so one seed gives the same mutations on every
// platform. The low 8 bits are shifted out because they repeat after short periods. From state 0
// the next state is 12345, 12345 >> 8 is 48, and Next(3) returns 0. The bound must not be 0.
struct Random {
  uint32_t state;
  uint32_t Next(uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % bound;
  }
};

// The source must not be empty, since its size serves as a bound for Next. A cut may leave
// nothing, and then the detectors run on 0 bytes and the parser only sees the end of the stream.
Bytes Mutated(const Bytes& source, Random& random) {
  Bytes b = source;
  switch (random.Next(3)) {
    case 0:
      for (uint32_t i = 0, n = 1 + random.Next(40); i < n; ++i) {
        b[random.Next(static_cast<uint32_t>(b.size()))] ^= static_cast<uint8_t>(1u << random.Next(8));
      }
      break;
    case 1:
      b.resize(random.Next(static_cast<uint32_t>(b.size())));
      break;
    default:
      for (uint32_t i = 0, n = 1 + random.Next(8); i < n; ++i) {
        const size_t at = random.Next(static_cast<uint32_t>(b.size()));
        Bytes junk(1 + random.Next(300));
        // About a quarter of the junk is 0x0B, the first byte of the AC-3 sync word 0x0B77, so
        // that false starts of frames turn up often.
        for (uint8_t& j : junk) j = static_cast<uint8_t>(random.Next(4) == 0 ? 0x0B : random.Next(256));
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), junk.begin(), junk.end());
      }
      break;
  }
  return b;
}

// The fatal check on the fixture returns from this function only, so the test still goes on to the
// other fixtures.
template <class Parser>
void RunMutations(const std::string& name, size_t longest) {
  const Bytes source = Fixture(name);
  ASSERT_FALSE(source.empty()) << name;
  Random random{static_cast<uint32_t>(source.size())};
  for (int round = 0; round < 12; ++round) {
    const Bytes b = Mutated(source, random);
    const uint32_t n = static_cast<uint32_t>(b.size());
    SPL_AC3::AC3StreamDescriptor ac3;
    SPL_AES::AESStreamDescriptor mpeg;
    for (uint32_t strict : {0u, 1u}) {
      if (ac3.Detect(b.data(), n, strict != 0)) {
        EXPECT_LE(ac3.GetDataSize(), n);
      }
      if (mpeg.Detect(b.data(), n, strict)) {
        EXPECT_LE(mpeg.GetDataSize(), n);
      }
    }
    framedtest::Run<Parser> run;
    // Pieces of 1 to 5000 bytes make frames and headers straddle pushes. One size is drawn per
    // round.
    run.Push(b, 1 + random.Next(5000));
    run.Finish();
    // Run keeps the lowest status seen, starting from 0, so one negative result from any push or
    // from the end of the stream fails here.
    EXPECT_EQ(run.status, 0) << name << " round " << round;
    for (const Bytes& sample : run.Samples()) {
      EXPECT_FALSE(sample.empty());
      EXPECT_LE(sample.size(), longest);
    }
  }
}

TEST(FramedAudioMutations, EveryRunEnds) {
  for (const char* name : {"ac3_48000_5_1.ac3", "ac3_44100_stereo.ac3", "ac3_32000_mono.ac3", "eac3_48000_stereo.eac3",
                           "eac3_48000_5_1.eac3"}) {
    RunMutations<CMP4StreamParserAC3>(name, 64 * 4096);
  }
  for (const char* name : {"mp3_44100_cbr.mp3", "mp3_44100_vbr.mp3", "mp3_22050_mono.mp3", "mp3_8000_mono.mp3",
                           "mp2_48000_stereo.mp2", "mp2_22050_mono.mp2"}) {
    RunMutations<CMP4StreamParserMP3>(name, 8192);
  }
}

}  // namespace
