/*
 * Tests the readers of four PCM framings: "AES3", "LPCM", DVD LPCM and RIFF/WAVE, with the
 * detectors of three of them and the descriptor of the DVD one. A header is parsed from hand-made
 * bytes and ends up valid, invalid or in need of more data; the tests check that state first and
 * the fields after it. The detectors differ in where they look: the AES3 one at the start of the
 * data, the LPCM and WAVE ones also behind junk, with the place kept in search.offset. Several
 * tests reuse one header or detector, so old results must not leak into the next call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "spl/pcm/dvd_lpcm_header.h"
#include "spl/pcm/qv_aes3_header.h"
#include "spl/pcm/qv_lpcm_header.h"
#include "spl/pcm/wave_header.h"
#include "wave_builder.h"

namespace {

using pcmtest::Bytes;
using pcmtest::Chunk;
using pcmtest::Concat;
using pcmtest::Pattern;
using pcmtest::WaveHeader;
using pcmtest::WaveSpec;

// Takes exactly four characters, without the closing zero, so tag must have at least four.
Bytes Tagged(const char* tag, std::initializer_list<uint8_t> rest) {
  Bytes b(tag, tag + 4);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

TEST(Aes3Header, ReadsChannelsDepthAndCount) {
  SPL_QV_AES3::QV_AES3Hdr h;
  // The second byte, 0x0A, splits into 000 01 010: count 0 + 1, depth code 1 for 20 bits, channels
  // 2 + 1. The buffer is gone after this statement, so the checks below rely on fields held by the
  // header itself.
  ASSERT_TRUE(h.Parse(Tagged("AES3", {11, 0x0A, 0, 0}).data(), 8));
  EXPECT_EQ(h.type, 11u);
  EXPECT_EQ(h.channels, 3u);
  EXPECT_EQ(h.bitsPerSample, 20u);
  EXPECT_EQ(h.count, 1u);
  EXPECT_EQ(h.sampleRate, 48000u);
  EXPECT_EQ(h.BytesPerFrame(), 9u);  // 20-bit samples in 3 bytes

  struct Case {
    const char* name;
    Bytes bytes;
    bool valid, needsMore;
  } cases[] = {
      {"type 12, 24 bits, 8 channels, count 8", Tagged("AES3", {12, 0xF7, 0, 0}), true, false},
      {"depth code 3", Tagged("AES3", {11, 0x18, 0, 0}), false, false},
      {"type 10", Tagged("AES3", {10, 0x01, 0, 0}), false, false},
      {"other tag", Tagged("AES4", {11, 0x01, 0, 0}), false, false},
      {"7 bytes", Tagged("AES3", {11, 0x01, 0}), false, true},
  };
  // 0xF7 is 111 10 111: count 8, depth code 2 for 24 bits, 8 channels. 0x18 holds depth code 3,
  // which is refused. A short header is the one failure here that asks for more data.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.Parse(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.valid);
    EXPECT_EQ(h.NeedsMoreData(), c.needsMore);
  }
}

TEST(Aes3Header, DetectorLooksAtTheStartOnly) {
  const Bytes stream = Concat({Tagged("AES3", {11, 0x01, 0, 0}), Pattern(64)});
  SPL_QV_AES3::QV_AES3StreamDetector d;
  EXPECT_TRUE(d.Detect(stream.data(), static_cast<uint32_t>(stream.size())));
  EXPECT_EQ(d.GetResult(), 0u);  // the result field is left as it is
  const Bytes late = Concat({Bytes{1, 2, 3}, stream});
  // Three bytes in front are enough to hide the header, unlike with the LPCM and WAVE detectors.
  EXPECT_FALSE(d.Detect(late.data(), static_cast<uint32_t>(late.size())));
}

TEST(QvLpcmHeader, ReadsEveryField) {
  SPL_QV_LPCM::QV_LPCMHdr h;
  // 0x85 is 1 00 001 0 1: the two bits after the first are depth code 0 for 16 bits, the next
  // three give 1 + 1 channels. In 0x3E below the same places hold 01 for 20 bits and 111 for 8
  // channels.
  ASSERT_TRUE(h.Parse(Tagged("LPCM", {0x85, 0x33, 0x80}).data(), 7));
  EXPECT_EQ(h.sampleRate, 96000u);
  EXPECT_EQ(h.channels, 2u);
  EXPECT_EQ(h.bitsPerSample, 16u);
  EXPECT_EQ(h.flagB, 1u);
  EXPECT_EQ(h.flagA, 0u);
  EXPECT_EQ(h.value, 0x33u);
  EXPECT_EQ(h.type, 21u);
  ASSERT_TRUE(h.Parse(Tagged("LPCM", {0x3E, 0, 0x00}).data(), 7));  // 20 bits, 8 channels, flag A
  EXPECT_EQ(h.bitsPerSample, 20u);
  EXPECT_EQ(h.channels, 8u);
  EXPECT_EQ(h.flagA, 1u);
  EXPECT_EQ(h.type, 4u);
  EXPECT_EQ(h.sampleRate, 48000u);
  // Depth code 3 names no depth: such a header would give frames of 0 bytes.
  EXPECT_FALSE(h.Parse(Tagged("LPCM", {0x60, 0, 0}).data(), 7));
  EXPECT_FALSE(h.NeedsMoreData());
  // The header takes 7 bytes; with 6 the reader waits rather than refuses.
  EXPECT_FALSE(h.Parse(Tagged("LPCM", {0x85, 0x33}).data(), 6));
  EXPECT_TRUE(h.NeedsMoreData());
}

TEST(QvLpcmHeader, DetectorFindsTheHeaderAfterJunk) {
  // The leading "LP" is a false start of the tag. The search has to drop it and still catch the
  // real tag at offset 3.
  const Bytes stream = Concat({Bytes{'L', 'P', 0}, Tagged("LPCM", {0x04, 0, 0}), Pattern(40)});
  SPL_QV_LPCM::QV_LPCMStreamDetector d;
  ASSERT_TRUE(d.Detect(stream.data(), static_cast<uint32_t>(stream.size())));
  EXPECT_EQ(d.GetResult(), 1u);
  EXPECT_EQ(d.search.offset, 3u);
  // The data size runs from the header to the end of the input, so junk in front is not counted.
  EXPECT_EQ(d.GetDataSize(), stream.size() - 3);
  const Bytes none = Pattern(300);
  EXPECT_FALSE(d.Detect(none.data(), static_cast<uint32_t>(none.size())));
}

TEST(DvdLpcmHeader, ReadsTheBitFields) {
  SPL_LPCM::LPCMHdr h;
  // 5 frame headers, pointer 0x0102, emphasis, frame 3, 24 bits at 96 kHz, 6 channels, DRC 0x80.
  const uint8_t bytes[6] = {5, 0x01, 0x02, 0x83, 0x95, 0x80};
  ASSERT_TRUE(h.Parse(bytes, 6));
  EXPECT_EQ(h.frameHeaders, 5);
  EXPECT_EQ(h.firstAccessUnit, 0x0102);
  EXPECT_EQ(h.emphasis, 1);
  EXPECT_EQ(h.mute, 0);
  EXPECT_EQ(h.frameNumber, 3);
  EXPECT_EQ(h.bitsPerSample, 24u);
  EXPECT_EQ(h.sampleRate, 96000u);
  EXPECT_EQ(h.channels, 6);
  EXPECT_EQ(h.dynamicRange, 0x80);
  // 5 frames of 16666: a frame lasts 1/600 second, which is 16666 in 100 ns units once the
  // fraction is cut.
  EXPECT_EQ(h.duration, 83330u);

  // The result follows the state of the header: it turns to 1 by parsing alone, without a call to
  // Detect.
  SPL_LPCM::LPCMStreamDescriptor d;
  EXPECT_EQ(d.GetResult(), 0u);
  d.header.Parse(bytes, 6);
  EXPECT_EQ(d.GetResult(), 1u);

  // Each array holds one refused code: bit 0x20 in the fourth byte, quantization code 3 (0xC1 is
  // 11 00 0 001), and frequency code 2 (0x21 is 00 10 0 001).
  const uint8_t reserved[6] = {5, 0, 0, 0x20, 0x01, 0};
  const uint8_t quant3[6] = {5, 0, 0, 0, 0xC1, 0};
  const uint8_t freq2[6] = {5, 0, 0, 0, 0x21, 0};
  for (const uint8_t* bad : {reserved, quant3, freq2}) {
    EXPECT_FALSE(h.Parse(bad, 6));
    EXPECT_FALSE(h.NeedsMoreData());
  }
  EXPECT_FALSE(h.Parse(bytes, 5));
  EXPECT_TRUE(h.NeedsMoreData());
}

struct WaveCase {
  const char* name;
  Bytes bytes;
  SPL::HeaderState state;
  uint32_t headerLength;  // when valid
  uint64_t dataSize;
  uint32_t bits;
};

// Folds the two queries into one value, so that a case can name a single expected state.
SPL::HeaderState StateOf(const SPL::BaseHeader& h) {
  if (h.IsValid()) return SPL::HeaderState::kValid;
  return h.NeedsMoreData() ? SPL::HeaderState::kNeedsMoreData : SPL::HeaderState::kInvalid;
}

// Bytes 16 to 19 hold the fmt chunk's size, low byte first, as long as fmt is the first chunk. b
// is a copy, so the caller's header stays as it was.
Bytes WithFmtSize(Bytes b, uint32_t size) {
  for (int i = 0; i < 4; ++i) b[16 + i] = static_cast<uint8_t>(size >> (8 * i));
  return b;
}

TEST(WaveHeader, WalksTheChunksUpToTheSamples) {
  using S = SPL::HeaderState;
  // 44 bytes: 12 for RIFF and WAVE, 8 + 16 for fmt, 8 for the head of the data chunk. The other
  // expected lengths are sums on top of this one.
  const Bytes plain = WaveHeader(WaveSpec{}, 400);
  WaveSpec list;
  // Adds 8 + 26 = 34 bytes.
  list.before = {Chunk{"LIST", Bytes(26, 'x')}};
  WaveSpec odd;
  // A chunk of odd size is followed by a pad byte: JUNK takes 8 + 3 + 1 = 12 bytes. Without that
  // step the walk would miss the next chunk by one. The fact chunk takes 8 + 4 = 12.
  odd.before = {Chunk{"JUNK", Bytes(3, 0)}, Chunk{"fact", {4, 0, 0, 0}}};
  WaveSpec fmt18;
  fmt18.oddFmt = true;
  fmt18.bits = 24;
  WaveSpec bits20 = fmt18;
  bits20.bits = 20;
  WaveSpec ext;
  // The extensible fmt chunk has 40 bytes instead of 16, so the header grows from 44 to 68.
  ext.extensible = true;
  ext.channels = 6;
  WaveSpec open;
  open.dataSize = 0xFFFFFFFFu;
  WaveSpec zeroSize;
  zeroSize.dataSize = 0;
  // Both open sizes are reported as 0. In the cut cases byte 36 is where the data chunk's head
  // starts and byte 43 its last. A fmt size of 0xFFFFFFF0 would wrap when added to a 32-bit offset
  // and must not pass for a chunk still to come; 14 is less than the 16 bytes a fmt chunk needs.
  const WaveCase cases[] = {
      {"plain", plain, S::kValid, 44, 400, 16},
      {"LIST before data", WaveHeader(list, 400), S::kValid, 44 + 34, 400, 16},
      {"odd JUNK and fact", WaveHeader(odd, 400), S::kValid, 44 + 12 + 12, 400, 16},
      {"fmt of 18 bytes", WaveHeader(fmt18, 400), S::kValid, 46, 400, 24},
      {"20 bits read as 24", WaveHeader(bits20, 400), S::kValid, 46, 400, 24},
      {"extensible PCM", WaveHeader(ext, 400), S::kValid, 68, 400, 16},
      {"open size 0xFFFFFFFF", WaveHeader(open, 400), S::kValid, 44, 0, 16},
      {"open size 0", WaveHeader(zeroSize, 400), S::kValid, 44, 0, 16},
      {"34 bytes", Bytes(plain.begin(), plain.begin() + 34), S::kNeedsMoreData, 0, 0, 0},
      {"35 bytes", Bytes(plain.begin(), plain.begin() + 35), S::kNeedsMoreData, 0, 0, 0},
      {"36 bytes", Bytes(plain.begin(), plain.begin() + 36), S::kNeedsMoreData, 0, 0, 0},
      {"data chunk header cut", Bytes(plain.begin(), plain.begin() + 43), S::kNeedsMoreData, 0, 0, 0},
      {"LIST cut", Bytes(plain.begin(), plain.begin() + 40), S::kNeedsMoreData, 0, 0, 0},
      {"fmt size 0xFFFFFFF0", WithFmtSize(plain, 0xFFFFFFF0u), S::kInvalid, 0, 0, 0},
      {"fmt size 14", WithFmtSize(plain, 14), S::kInvalid, 0, 0, 0},
      {"not RIFF", Concat({Bytes{'R', 'I', 'F', 'X'}, Bytes(plain.begin() + 4, plain.end())}), S::kInvalid, 0, 0, 0},
      {"tag alone decides", Bytes{'R', 'I', 'X'}, S::kInvalid, 0, 0, 0},
      {"tag start waits", Bytes{'R', 'I'}, S::kNeedsMoreData, 0, 0, 0},
  };
  for (const WaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    SPL_Wave::WaveHdr h;
    h.Parse(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    EXPECT_EQ(StateOf(h), c.state);
    // The remaining columns hold plain zeros for headers that are not valid.
    if (c.state != S::kValid) continue;
    EXPECT_EQ(h.headerLength, c.headerLength);
    EXPECT_EQ(h.dataSize, c.dataSize);
    EXPECT_EQ(h.bitsPerSample, c.bits);
    EXPECT_EQ(h.sampleRate, 48000u);
  }
}

// UnsupportedFormat tells a well-formed header for other samples from one with impossible values.
// Float, A-law and PCM of 8 or 32 bits set it; zero channels, rate or bits do not.
TEST(WaveHeader, RefusesWhatIsNoIntegerPcm) {
  struct Case {
    const char* name;
    WaveSpec spec;
    bool unsupported;
  };
  WaveSpec flt;
  flt.tag = 3;
  flt.bits = 32;
  WaveSpec alaw;
  alaw.tag = 6;
  alaw.bits = 8;
  WaveSpec u8;
  u8.bits = 8;
  WaveSpec s32;
  s32.bits = 32;
  WaveSpec extFloat;
  extFloat.extensibleFloat = true;
  WaveSpec noChannels;
  noChannels.channels = 0;
  WaveSpec noRate;
  noRate.rate = 0;
  WaveSpec noBits;
  noBits.bits = 0;
  const Case cases[] = {
      {"float", flt, true},           {"A-law", alaw, true},        {"unsigned 8", u8, true},
      {"32 bits", s32, true},         {"extensible float", extFloat, true}, {"channels 0", noChannels, false},
      {"rate 0", noRate, false},      {"bits 0", noBits, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes b = WaveHeader(c.spec, 64);
    SPL_Wave::WaveHdr h;
    EXPECT_FALSE(h.Parse(b.data(), static_cast<uint32_t>(b.size())));
    EXPECT_FALSE(h.NeedsMoreData());
    EXPECT_EQ(h.UnsupportedFormat(), c.unsupported);
  }
}

TEST(WaveHeader, DetectorFindsTheHeaderAfterJunkAndNamesRefusedTags) {
  const Bytes wav = Concat({WaveHeader(WaveSpec{}, 64), Pattern(64)});
  // "RIF" runs straight into the real "RIFF", so the search must not take the first R for the
  // start.
  const Bytes late = Concat({Bytes{'R', 'I', 'F'}, wav});
  SPL_Wave::WaveStreamDetector d;
  ASSERT_TRUE(d.Detect(late.data(), static_cast<uint32_t>(late.size())));
  EXPECT_EQ(d.search.offset, 3u);
  EXPECT_EQ(d.GetResult(), 1u);
  // Counted from the header, not from the start of the stream, which has 3 more bytes in front.
  EXPECT_EQ(d.header.headerLength, 44u);

  const Bytes cut(wav.begin(), wav.begin() + 30);
  EXPECT_FALSE(d.Detect(cut.data(), static_cast<uint32_t>(cut.size())));
  // Detect returns false here too, so this flag is how a caller learns that the input was merely
  // too short.
  EXPECT_TRUE(d.search.needsMoreData);

  WaveSpec flt;
  flt.tag = 3;
  flt.bits = 32;
  const Bytes floats = Concat({WaveHeader(flt, 64), Pattern(64)});
  EXPECT_FALSE(d.Detect(floats.data(), static_cast<uint32_t>(floats.size())));
  EXPECT_TRUE(d.unsupportedFormat);
  EXPECT_EQ(d.unsupportedTag, 3u);

  // Run last on purpose for the checks below: the cut and float inputs set both flags, and a new
  // Detect has to clear them.
  const Bytes noise = Pattern(4096);
  EXPECT_FALSE(d.Detect(noise.data(), static_cast<uint32_t>(noise.size())));
  EXPECT_FALSE(d.unsupportedFormat);
  EXPECT_FALSE(d.search.needsMoreData);
}

}  // namespace
