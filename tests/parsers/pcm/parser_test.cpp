/*
 * Runs the two PCM parsers over generated bytes and checks the samples that reach a fake owner,
 * with their times and the status codes. PcmRun holds one owner and one parser: Push cuts the
 * input into pieces, Finish then hands over what is left, and Sizes or All read the result. Tests
 * that need the result of a single push, or its last argument, call PushData themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "boxes/core/base_atom.h"
#include "parsers/framework/media_time.h"
#include "parsers/pcm/parser_qv_lpcm.h"
#include "parsers/pcm/parser_wave.h"
#include "parsers/pcm/pcm_frame_cutter.h"
#include "tests/parsers/fakes.h"
#include "tests/spl/pcm/wave_builder.h"

namespace {

using pcmtest::Bytes;
using pcmtest::Concat;
using pcmtest::Pattern;
using pcmtest::WaveHeader;
using pcmtest::WaveSpec;

mp4_stream_info Description(const char* codec, double rate, uint8_t channels, uint32_t bits) {
  mp4_stream_info info{};
  info.handler = mp4box::FourCC("soun");
  info.codec = mp4box::CMP4BaseAtom::TextToType(codec);
  info.rate = rate;
  info.channels = channels;
  info.sample_size = bits;
  return info;
}

// One parser of either kind over bytes pushed in pieces; keeps the samples it handed over.
struct PcmRun {
  PcmRun(const char* codec, const mp4_stream_info* description, bool pcmFrameMode, int64_t videoFrame) {
    owner.pcmFrameMode = pcmFrameMode ? 1 : 0;
    if (codec == std::string("lpcm")) {
      auto* p = new CMP4StreamParserQV_LPCM(&owner, description);
      if (videoFrame != 0) p->SetFrameDuration(videoFrame);
      parser.reset(p);
    } else {
      auto* p = new CMP4StreamParserWave(&owner, description);
      p->SetByteOrder(codec == std::string("twos"));
      if (videoFrame != 0) p->SetFrameDuration(videoFrame);
      parser.reset(p);
    }
  }
  void Push(const Bytes& bytes, uint32_t piece) {
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece, bytes.size() - at));
      // Failures are negative, so the minimum keeps a failure from an early push even when later
      // ones return 0. The last argument, 0xFFFFFFFF, stands for an unknown video frame duration.
      status = std::min(status, parser->PushData(bytes.data() + at, n, kMissingTime, kMissingTime, 0xFFFFFFFFu));
    }
  }
  void Finish() { status = std::min(status, parser->EndOfStream()); }
  std::vector<uint32_t> Sizes() const {
    std::vector<uint32_t> out;
    for (const auto& s : owner.samples) out.push_back(s->GetSize());
    return out;
  }
  Bytes All() const {
    Bytes out;
    for (const auto& s : owner.samples) {
      const Bytes b = parsers_test::SampleBytes(*s);
      out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  }

  // Declared before the parser, which is given its address: members are destroyed in reverse
  // order, so the parser goes first.
  parsers_test::FakeOwner owner;
  std::unique_ptr<CMP4StreamParserAudio> parser;
  int32_t status = 0;
};

TEST(PcmFrameCutter, SamplePeriodIsComputedInSinglePrecision) {
  // 10,000,000 / 48000 is 208.3333..., and the nearest float is 208.33332824707031; a period
  // computed in double would fail here.
  EXPECT_DOUBLE_EQ(PcmFrameCutter::SamplePeriod(48000), 208.33332824707031);
}

TEST(PcmParsers, CutOneVideoFrameOfAudioPerSample) {
  struct Case {
    const char* name;
    bool pcmFrameMode;
    int64_t videoFrame;  // 0: none given
    // The cadences follow the rounded running total, not a rounding per sample: 333667 / 208.3333
    // is about 1601.6 sample frames, so the totals 1601.6, 3203.2 and 4804.8 round to 1602, 3203
    // and 4805, giving 1602, 1601, 1602. Outside the PCM frame mode the listed samples stay at
    // 1602.
    std::vector<uint32_t> frames;  // sample frames of the first samples
  } cases[] = {
      {"29.97 Hz cadence", true, 333667, {1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602}},
      {"59.94 Hz cadence", true, 166833, {801, 801, 800, 801, 801, 801, 801, 800, 801, 801}},
      {"25 Hz", true, 400000, {1920, 1920, 1920}},
      {"no video: 40 ms", false, 0, {1920, 1920, 1920}},
      {"29.97 Hz outside the PCM frame mode", false, 333667, {1602, 1602, 1602, 1602, 1602}},
  };
  const mp4_stream_info description = Description("sowt", 48000, 2, 16);
  for (const char* codec : {"sowt", "lpcm"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(codec) + ": " + c.name);
      PcmRun run(codec, &description, c.pcmFrameMode, c.videoFrame);
      // Four bytes make one sample frame, so this is ten of the largest cadence samples, 64080
      // bytes, and 2 bytes of a cut frame. 4096 is no multiple of the sample sizes, so samples
      // straddle pushes.
      run.Push(Pattern(4 * 1602 * 10 + 2), 4096);
      run.Finish();  // the "lpcm" parser hands its frames over in batches
      ASSERT_EQ(run.status, 0);
      const std::vector<uint32_t> sizes = run.Sizes();
      ASSERT_GE(sizes.size(), c.frames.size());
      for (size_t i = 0; i < c.frames.size(); ++i) EXPECT_EQ(sizes[i], 4 * c.frames[i]) << i;
    }
  }
}

TEST(PcmParsers, TheLastSampleHoldsTheWholeSampleFramesLeft) {
  const mp4_stream_info description = Description("sowt", 48000, 2, 16);
  PcmRun run("sowt", &description, true, 333667);
  run.Push(Pattern(6408 + 1000 + 3), 6408 + 1003);
  run.Finish();
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.Sizes(), (std::vector<uint32_t>{6408, 1000}));  // the 3 bytes of a cut frame are dropped
  const CMP4BufferedSample& last = *run.owner.samples.back();
  // The 1000 bytes are 250 sample frames, and 250 * 208.3333 is 52083. The start counts sample
  // frames too, which is why it is 333750 and not the video frame duration 333667.
  EXPECT_EQ(last.stop - last.start, 52083);
  EXPECT_EQ(last.start, 333750);  // 1602 sample frames
}

TEST(PcmParsers, LittleEndianSamplesComeOutBigEndianInThePcmFrameMode) {
  struct Case {
    const char* codec;
    uint32_t bits;
    bool pcmFrameMode;
    bool reversed;
  } cases[] = {
      {"sowt", 16, true, true},  {"sowt", 24, true, true},   {"sowt", 16, false, false},
      {"twos", 16, true, false}, {"twos", 24, true, false},  {"lpcm", 24, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.bits));
    const mp4_stream_info description = Description(c.codec, 48000, 2, c.bits);
    PcmRun run(c.codec, &description, c.pcmFrameMode, 400000);
    const uint32_t width = c.bits / 8;
    // Two samples of 1920 sample frames, 40 ms each. At 24 bits a sample frame has 6 bytes, so
    // pushes of 1000 cut inside it.
    const Bytes input = Pattern(2 * width * 1920 * 2);
    run.Push(input, 1000);
    run.Finish();
    ASSERT_EQ(run.status, 0);
    Bytes expected = input;
    if (c.reversed) {
      for (size_t i = 0; i + width <= expected.size(); i += width) std::reverse(&expected[i], &expected[i] + width);
    }
    EXPECT_EQ(run.All(), expected);
  }
}

// Every way of cutting the input into pushes gives the same samples.
TEST(PcmParsers, PushSizesDoNotChangeTheSamples) {
  WaveSpec list;
  list.before = {pcmtest::Chunk{"LIST", Bytes(27, 'i')}};
  const Bytes samples = Pattern(4 * 1602 * 12 + 10);
  struct Case {
    const char* name;
    const char* codec;
    Bytes stream;
    bool described;
  } cases[] = {
      {"WAVE", "sowt", Concat({WaveHeader(WaveSpec{}, static_cast<uint32_t>(samples.size())), samples}), false},
      {"WAVE with LIST and a chunk after the samples",
       "sowt",
       Concat({WaveHeader(list, static_cast<uint32_t>(samples.size())), samples, Bytes{'L', 'I', 'S', 'T', 4, 0, 0, 0, 1, 2, 3, 4}}),
       false},
      {"raw sowt", "sowt", samples, true},
      {"raw twos", "twos", samples, true},
      {"raw lpcm", "lpcm", samples, true},
  };
  for (const Case& c : cases) {
    for (bool pcmFrameMode : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (pcmFrameMode ? ", PCM frame mode" : ""));
      const mp4_stream_info description = Description(c.codec, 48000, 2, 16);
      std::vector<uint32_t> firstSizes;
      Bytes firstBytes;
      // The first size gives the reference that the others are compared with. Pieces of 1 byte put
      // a push boundary at each byte of the header, and 3 and 7 cut sample frames.
      for (uint32_t piece : {65536u, 1u, 3u, 7u, 188u, 4096u}) {
        PcmRun run(c.codec, c.described ? &description : nullptr, pcmFrameMode, 333667);
        run.Push(c.stream, piece);
        run.Finish();
        ASSERT_EQ(run.status, 0) << piece;
        if (firstSizes.empty()) {
          firstSizes = run.Sizes();
          firstBytes = run.All();
          // 76906 bytes of samples went in and 76904 must come out: the 2 bytes of a cut frame,
          // the header and a chunk after the samples stay out.
          EXPECT_EQ(firstBytes.size(), samples.size() / 4 * 4);
          continue;
        }
        EXPECT_EQ(run.Sizes(), firstSizes) << piece;
        EXPECT_EQ(run.All(), firstBytes) << piece;
      }
    }
  }
}

TEST(PcmParsers, RefuseStreamsWithoutALayout) {
  parsers_test::FakeOwner owner;
  const Bytes samples = Pattern(64);
  // Three ways to lack a layout: no byte order set, no description for bytes without a WAVE
  // header, and a description with 0 channels.
  CMP4StreamParserWave unordered(&owner, nullptr);
  EXPECT_EQ(unordered.PushData(samples.data(), 64, kMissingTime, kMissingTime, 0), -120);
  CMP4StreamParserWave undescribed(&owner, nullptr);
  undescribed.SetByteOrder(false);
  // Every call says so: the bytes would otherwise pile up.
  EXPECT_EQ(undescribed.PushData(samples.data(), 64, kMissingTime, kMissingTime, 0), -120);
  EXPECT_EQ(undescribed.PushData(samples.data(), 64, kMissingTime, kMissingTime, 0), -120);
  const mp4_stream_info noChannels = Description("lpcm", 48000, 0, 16);
  CMP4StreamParserQV_LPCM lpcm(&owner, &noChannels);
  EXPECT_EQ(lpcm.PushData(samples.data(), 64, kMissingTime, kMissingTime, 0), -120);
  EXPECT_TRUE(owner.samples.empty());
}

// Until the video frame duration is known nothing is cut: the samples would not match the
// pictures they go with.
TEST(PcmParsers, TakeTheVideoFrameDurationThePushCarries) {
  const mp4_stream_info description = Description("twos", 48000, 2, 16);
  PcmRun run("twos", &description, true, 0);
  const Bytes samples = Pattern(6408 + 6404);
  run.Push(samples, 4096);
  // 12812 bytes are in, more than a 40 ms sample of 7680, yet nothing may come out before the end
  // of the stream settles the fallback.
  EXPECT_TRUE(run.Sizes().empty());
  run.Finish();
  EXPECT_EQ(run.Sizes(), (std::vector<uint32_t>{7680, 5132}));  // 40 ms, then the rest
  PcmRun carried("twos", &description, true, 0);
  // Called directly, as Push passes no known duration. The input is 1602 plus 1601 sample frames,
  // exactly two video frames, so both samples are out without EndOfStream.
  EXPECT_EQ(carried.parser->PushData(samples.data(), static_cast<uint32_t>(samples.size()), kMissingTime,
                                     kMissingTime, 333667),
            0);
  EXPECT_EQ(carried.Sizes(), (std::vector<uint32_t>{6408, 6404}));
}

}  // namespace
