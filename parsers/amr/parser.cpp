/*
 * Cuts a stored AMR stream in stages: the magic is taken once and fixes the band, then each Parse
 * call emits the whole frames that are queued. The band selects both frame sizes and clock step,
 * so no frame can be cut before the magic is known. A refused stream has its input thrown away
 * until Reset.
 */
#include "parsers/amr/parser.h"

#include "parsers/framework/media_time.h"
#include "spl/amr/amr_frames.h"

int32_t CMP4StreamParserAMR::Parse(bool final) {
  if (stage_ != Stage::kFrames) {
    const int32_t status = TakeMagic(final);
    // Zero means there is nothing to cut yet, a negative value that the stream is refused; the
    // base class's Parse is skipped for both.
    if (status <= 0) return status;
  }
  const int32_t status = EmitFrames(final);
  const int32_t handOver = CMP4StreamParserAudio::Parse(final);
  return status < 0 ? status : handOver;
}

int32_t CMP4StreamParserAMR::Reset() {
  stage_ = Stage::kMagic;
  wideBand_ = false;
  return CMP4StreamParserAudio::Reset();
}

int32_t CMP4StreamParserAMR::TakeMagic(bool final) {
  const SPL_AMR::Magic magic = stage_ == Stage::kRefused
                                    ? SPL_AMR::Magic{SPL_AMR::MagicMatch::kNone, 0}
                                    : SPL_AMR::MatchMagic(input.GetReadPointer(), input.GetSize());
  if (magic.match == SPL_AMR::MagicMatch::kPrefix && !final) return 0;
  // At the end of the stream a mere prefix can no longer grow into a magic, so it counts as none.
  if (magic.match == SPL_AMR::MagicMatch::kNone || magic.match == SPL_AMR::MagicMatch::kPrefix) {
    const bool empty = input.GetSize() == 0;
    input.ConsumeFront(input.GetSize());
    // Without bytes there is nothing to refuse: an empty stream ends with 0, and a refused one
    // repeats -30 only when more input was dropped.
    if (empty) return 0;
    stage_ = Stage::kRefused;  // a magic further on does not start the stream
    return -30;
  }
  wideBand_ = magic.match == SPL_AMR::MagicMatch::kWideBand;
  stage_ = Stage::kFrames;
  input.ConsumeFront(magic.length);
  return 1;
}

int32_t CMP4StreamParserAMR::EmitFrames(bool final) {
  const ClockStep frame = wideBand_ ? ClockStep{SPL_AMR::kWideBandFrameSamples, SPL_AMR::kWideBandRate}
                                    : ClockStep{SPL_AMR::kNarrowBandFrameSamples, SPL_AMR::kNarrowBandRate};
  int32_t status = 0;
  const uint8_t* p = input.GetReadPointer();
  uint32_t left = input.GetSize();
  uint32_t taken = 0;  // bytes before p not yet consumed
  while (left > 0) {
    const uint32_t size = SPL_AMR::FrameSize(SPL_AMR::FrameType(p[0]), wideBand_);
    if (size == 0) {  // a reserved type: resynchronise on the next byte
      ++p, --left, ++taken;
      continue;
    }
    // With 70 bytes of 32-byte frames queued, two are emitted and 64 bytes consumed; the other 6
    // wait for more data, or are dropped on the final call.
    if (left < size) break;
    int64_t start = kMissingTime;
    int64_t stop = kMissingTime;
    GetTimeRange(p, size, 0, start, stop);
    const int32_t emitted = EmitFrame(p, size, start, stop, frame);
    // A failed frame does not stop the loop: it is consumed like the others, and the later ones
    // are still tried.
    if (emitted < 0 && status == 0) status = emitted;
    p += size, left -= size, taken += size;
  }
  // A truncated last frame is dropped at the end of the stream.
  input.ConsumeFront(final ? taken + left : taken);
  return status;
}
