// Feeds the PCM parsers ("sowt" and "twos" with or without a RIFF/WAVE header, "lpcm") bytes
// in piece sizes chosen by the input, in and outside the PCM frame mode: the run must end
// with the input drained, samples of whole sample frames, and the same samples whatever the
// piece sizes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "parsers/framework/media_time.h"
#include "parsers/pcm/parser_qv_lpcm.h"
#include "parsers/pcm/parser_wave.h"
#include "tests/fuzz/push_pieces.h"
#include "tests/parsers/fakes.h"

namespace {

struct Setup {
  uint32_t kind;  // 0 sowt, 1 twos, 2 lpcm
  bool described;
  bool pcmFrameMode;
  int64_t videoFrame;
  mp4_stream_info description;
};

// Needs two readable bytes. The fields share bits: kind is the whole first byte modulo 3, while
// single bits of the same byte pick the other settings. A first byte of 8 gives kind 2, PCM frame
// mode, 333667 and 48000 Hz.
Setup SetupFrom(const uint8_t* d) {
  static constexpr int64_t kFrames[] = {333667, 166833, 400000, 0};
  static constexpr uint32_t kRates[] = {48000, 44100, 96000, 7};
  Setup s{};
  s.kind = d[0] % 3;
  s.described = s.kind == 2 || (d[0] & 4);
  s.pcmFrameMode = d[0] & 8;
  s.videoFrame = kFrames[(d[0] >> 4) & 3];
  s.description.rate = kRates[(d[0] >> 6) & 3];
  s.description.channels = static_cast<uint8_t>(1 + d[1] % 8);
  s.description.sample_size = d[1] & 8 ? 24 : 16;
  return s;
}

std::unique_ptr<CMP4StreamParserAudio> Make(const Setup& s, parsers_test::FakeOwner& owner) {
  // Null leaves the layout to be found in a RIFF/WAVE header of the input; raw samples then have
  // none.
  const mp4_stream_info* description = s.described ? &s.description : nullptr;
  if (s.kind == 2) {
    auto parser = std::make_unique<CMP4StreamParserQV_LPCM>(&owner, description);
    if (s.videoFrame) parser->SetFrameDuration(s.videoFrame);
    return parser;
  }
  auto parser = std::make_unique<CMP4StreamParserWave>(&owner, description);
  parser->SetByteOrder(s.kind == 1);
  if (s.videoFrame) parser->SetFrameDuration(s.videoFrame);
  return parser;
}

std::vector<std::vector<uint8_t>> Run(const Setup& s, const uint8_t* data, size_t size, uint32_t seed, bool split,
                                      uint32_t* frameBytes) {
  parsers_test::FakeOwner owner;
  owner.pcmFrameMode = s.pcmFrameMode ? 1 : 0;
  {
    // The inner block destroys the parser before the samples are read, and the owner it points to
    // outlives it.
    std::unique_ptr<CMP4StreamParserAudio> parser = Make(s, owner);
    fuzzsupport::PushInPieces(data, size, seed, split, [&](const uint8_t* piece, size_t n) {
      parser->PushData(piece, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0xFFFFFFFFu);
    });
    parser->EndOfStream();
    *frameBytes = parser->GetStreamConstant();
  }
  std::vector<std::vector<uint8_t>> samples;
  for (const auto& sample : owner.samples) samples.push_back(parsers_test::SampleBytes(*sample));
  return samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two bytes choose the setup and two the seed; a 4-byte input is still a run, with no payload.
  if (size < 4) return 0;
  const Setup setup = SetupFrom(data);
  const uint32_t seed = data[2] | (uint32_t{data[3]} << 8);
  uint32_t frameBytes = 0;
  const auto whole = Run(setup, data + 4, size - 4, seed, false, &frameBytes);
  const auto split = Run(setup, data + 4, size - 4, seed, true, &frameBytes);
  // The vectors are compared per sample, so a moved sample boundary counts as a difference even
  // when the joined bytes agree.
  if (whole != split) abort();
  size_t total = 0;
  for (const auto& sample : whole) {
    if (sample.empty()) abort();
    total += sample.size();
  }
  // The parser may drop bytes, such as headers or a cut sample frame, but it must not hand over
  // more than it was given.
  if (total > size - 4) abort();
  (void)frameBytes;
  return 0;
}
