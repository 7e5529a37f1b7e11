/*
 * Cuts a PCM stream, with or without a RIFF/WAVE header, into samples of one video frame each and
 * gives them to the owner. Parse first settles the header, which decides the layout and how many
 * bytes count as audio, then loops over the cutter and EmitWaveFrame. The byte order must be set
 * before the first Parse. Sample times come from clockTime alone, which adds up the rounded
 * durations of the samples the owner accepted.
 */
#include "parsers/pcm/parser_wave.h"

#include <cstring>
#include <memory>
#include <new>

#include "parsers/framework/buffered_sample.h"
#include "parsers/pcm/sample_byte_order.h"

namespace {

// The description's rate as the parser takes it: truncated, 0 when it does not fit.
uint32_t RateOf(const mp4_stream_info* description) {
  if (!description || !(description->rate >= 1.0 && description->rate < 4294967296.0)) return 0;
  return static_cast<uint32_t>(description->rate);
}

}  // namespace

CMP4StreamParserWave::CMP4StreamParserWave(CParserCallBack* owner, const mp4_stream_info* description)
    : CMP4StreamParserAudio(owner),
      descRate(RateOf(description)),
      descBits(description ? description->sample_size : 0),
      descChannels(description ? description->channels : 0) {}

PcmLayout CMP4StreamParserWave::Layout() const {
  // A header in the stream takes precedence over the description, for the sample width in
  // BytesPerSample as well.
  if (header.IsValid()) return PcmLayout{header.sampleRate, header.BytesPerFrame()};
  return PcmLayout{descRate, SPL_PCM::BytesPerSample(descBits) * descChannels};
}

uint32_t CMP4StreamParserWave::BytesPerSample() const {
  return SPL_PCM::BytesPerSample(header.IsValid() ? header.bitsPerSample : descBits);
}

int32_t CMP4StreamParserWave::PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop,
                                       uint32_t extra) {
  if (cutter.VideoFrameDuration() <= 0 && extra != 0 && extra != 0xFFFFFFFFu) cutter.SetVideoFrameDuration(extra);
  return CMP4StreamParserAudio::PushData(data, size, start, stop, extra);
}

bool CMP4StreamParserWave::TakeHeader(bool final) {
  // One attempt is made per stream: once expectHeader is cleared, later bytes that look like a
  // header are treated as audio. Reset allows a new attempt.
  if (header.IsValid() || !expectHeader) return true;
  header.Parse(input.GetReadPointer(), input.GetSize());
  // A header cut across pushes is waited for: its bytes must not become audio.
  if (header.NeedsMoreData() && !final) return false;
  expectHeader = false;
  if (header.IsValid()) {
    input.ConsumeFront(header.headerLength);
    // A data size of 0 leaves samplesLeft at 0, and SampleBytes then counts the whole input as
    // audio.
    samplesLeft = header.dataSize;
  }
  return true;
}

uint32_t CMP4StreamParserWave::SampleBytes() {
  const uint32_t size = input.GetSize();
  if (!header.IsValid() || header.dataSize == 0) return size;
  // With 1000 bytes left in the data chunk and 6408 in the input, only the first 1000 are offered
  // to the cutter.
  if (samplesLeft >= size) return size;
  // Chunks after the samples (LIST, id3) are no audio.
  const uint32_t samples = static_cast<uint32_t>(samplesLeft);
  return samples;
}

int32_t CMP4StreamParserWave::Parse(bool final) {
  if (byteOrder == kOrderUnset) return -120;
  if (input.GetSize() == 0) return 0;
  if (!TakeHeader(final)) return 0;
  // Checked after TakeHeader because a valid header makes the description unnecessary.
  if (!header.IsValid() && (descRate == 0 || descChannels == 0 || descBits == 0)) return -120;
  const PcmLayout layout = Layout();
  const bool pcmFrameMode = owner->IsPcmFrameMode() != 0;
  for (;;) {
    const uint32_t available = SampleBytes();
    const PcmCut cut = cutter.Next(layout, available, final, pcmFrameMode);
    if (cut.bytes == 0) {
      // After the data chunk, or at the end a partial sample frame: dropped.
      if (final || (header.IsValid() && header.dataSize != 0 && samplesLeft == 0)) {
        input.ConsumeFront(input.GetSize());
      }
      return 0;
    }
    const int32_t status = EmitWaveFrame(input.GetReadPointer(), cut.bytes, cut.duration);
    if (status < 0) return status;
    cutter.Advance();
    // A cut is never larger than SampleBytes allowed, so the subtraction cannot wrap. The test for
    // 0 keeps the count at 0 for a stream without a known data size.
    if (samplesLeft != 0) samplesLeft -= cut.bytes;
    input.ConsumeFront(cut.bytes);
  }
}

int32_t CMP4StreamParserWave::EmitWaveFrame(const uint8_t* data, uint32_t size, int64_t duration) {
  const int64_t start = static_cast<int64_t>(clockTime);
  std::unique_ptr<CMP4BufferedSample> sample(new (std::nothrow) CMP4BufferedSample(start, start + duration));
  if (!sample) return -29;
  SampleBlock block = AllocateSampleBlock(owner->GetSampleBlockPool(), size);
  if (!block) return -29;
  // Sony PCM players read big-endian samples only.
  if (owner->IsPcmFrameMode() && byteOrder != kBigEndian) {
    // The width matters here: 16-bit stereo is reversed in units of 2 bytes, not in sample frames
    // of 4.
    CopyReversingSamples(block.get(), data, size, BytesPerSample());
  } else {
    std::memcpy(block.get(), data, size);
  }
  sample->AttachData(std::move(block), size);
  const int32_t status = owner->AddSample(sample.get());
  if (status < 0) return status;
  // The owner keeps the sample only after a successful AddSample. On a failure the unique_ptr
  // still frees it, and the clock stays where it was.
  sample.release();
  clockTime += static_cast<uint64_t>(duration);
  return 0;
}

// The byte order and the video frame duration survive a reset; the header, clock, cadence and data
// count start again.
int32_t CMP4StreamParserWave::Reset() {
  header.Reset();
  cutter.Reset();
  clockTime = 0;
  expectHeader = true;
  samplesLeft = 0;
  return CMP4StreamParserAudio::Reset();
}
