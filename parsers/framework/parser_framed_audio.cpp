/*
 * The walk goes over the input before the base Parse hands over the queued frames at the end, so
 * frames emitted during it still go out; their failures wait in a field because the emitter
 * returns nothing.
 */
#include "parsers/framework/parser_framed_audio.h"

#include "parsers/framework/media_time.h"

int32_t CMP4StreamParserFramedAudio::Parse(bool final) {
  walk_.Walk(input, scanner_, *this, final);
  const int32_t status = CMP4StreamParserAudio::Parse(final);
  const int32_t walk = walkStatus_;
  // Cleared so that one failure is reported by one Parse.
  walkStatus_ = 0;
  return walk < 0 ? walk : status;
}

int32_t CMP4StreamParserFramedAudio::Reset() {
  walk_ = CFrameWalk();
  return CMP4StreamParserAudio::Reset();
}

void CMP4StreamParserFramedAudio::EmitWholeFrame(const uint8_t* p, uint32_t size, ClockStep frame,
                                                 const IAudioFrameWriter* writer) {
  int64_t start = kMissingTime;
  int64_t stop = kMissingTime;
  GetTimeRange(p, size, 0, start, stop);
  const int32_t status = writer != nullptr ? EmitWrittenFrame(*writer, size, start, stop, frame)
                                           : EmitFrame(p, size, start, stop, frame);
  if (status < 0 && walkStatus_ == 0) walkStatus_ = status;
}
