// Raw access units: every push is one sample, timed by its own start and stop when both are
// known, else by the parser clock at the stream's rate.
#include "parsers/aac/parser.h"
#include "parsers/framework/media_time.h"

int32_t CMP4StreamParserAAC::PushRawAccessUnit(const uint8_t* data, uint32_t size, int64_t start, int64_t stop) {
  if (!data || size == 0) return -28;
  const int64_t duration = TimeBetween(start, stop);
  const bool timed = IsKnownTime(duration) && duration > 0;
  const ClockStep frame = timed ? ClockStep{duration, kTimeUnitsPerSecond} : AacAccessUnitStep(sampleRate, false);
  return EmitFrame(data, size, start, stop, frame);
}
