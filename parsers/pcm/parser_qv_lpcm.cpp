/*
 * Turns buffered big-endian PCM into samples of one video frame each and sends them through the
 * audio frame emission. PushData may give the cutter its frame duration before the base class
 * takes the data, and Parse then cuts, emits, advances and consumes until no cut is left. Reset
 * restarts the cadence but keeps the layout and the frame duration.
 */
#include "parsers/pcm/parser_qv_lpcm.h"

#include "parsers/framework/media_time.h"
#include "spl/pcm/tag_scanner.h"

CMP4StreamParserQV_LPCM::CMP4StreamParserQV_LPCM(CParserCallBack* owner, const mp4_stream_info* description)
    : CMP4StreamParserAudio(owner) {
  if (!description) return;
  const double rate = description->rate;
  // The range is tested before the cast, which is undefined for a double that does not fit. NaN
  // fails both comparisons and also gives 0, which Parse refuses with -120.
  layout.rate = rate >= 1.0 && rate < 4294967296.0 ? static_cast<uint32_t>(rate) : 0;
  layout.bytesPerFrame = SPL_PCM::BytesPerSample(description->sample_size) * description->channels;
}

int32_t CMP4StreamParserQV_LPCM::PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop,
                                          uint32_t extra) {
  if (cutter.VideoFrameDuration() <= 0 && extra != 0 && extra != 0xFFFFFFFFu) cutter.SetVideoFrameDuration(extra);
  return CMP4StreamParserAudio::PushData(data, size, start, stop, extra);
}

uint32_t CMP4StreamParserQV_LPCM::GetStreamConstant() {
  return owner->IsPcmFrameMode() ? layout.bytesPerFrame : 0xFFFFFFFFu;
}

int32_t CMP4StreamParserQV_LPCM::Parse(bool final) {
  if (layout.rate == 0 || layout.bytesPerFrame == 0) return -120;
  const bool pcmFrameMode = owner->IsPcmFrameMode() != 0;
  int32_t status = 0;
  for (;;) {
    const PcmCut cut = cutter.Next(layout, input.GetSize(), final, pcmFrameMode);
    if (cut.bytes == 0) break;
    const uint8_t* frame = input.GetReadPointer();
    int64_t start = kMissingTime;
    int64_t stop = kMissingTime;
    GetTimeRange(frame, cut.bytes, 0, start, stop);
    // The frame pointer leads into the input, so the bytes are consumed only after emission. On an
    // error neither the cadence nor the input has moved here.
    status = EmitFrame(frame, cut.bytes, start, stop, ClockStep{cut.frames, layout.rate});
    if (status < 0) return status;
    cutter.Advance();
    input.ConsumeFront(cut.bytes);
  }
  // A partial sample frame at the end is no audio.
  if (final) input.ConsumeFront(input.GetSize());
  const int32_t delivered = CMP4StreamParserAudio::Parse(final);
  return delivered < 0 ? delivered : status;
}

int32_t CMP4StreamParserQV_LPCM::Reset() {
  cutter.Reset();
  return CMP4StreamParserAudio::Reset();
}
