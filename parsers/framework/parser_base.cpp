/*
 * Pushed bytes are queued with their times and then cut by the derived class's Parse, which the
 * end of the stream calls once more as final.
 */
#include "parsers/framework/parser_base.h"

int32_t CMP4StreamParserBase::PushSubSamples(const uint8_t*, uint32_t, int64_t, int64_t, uint32_t,
                                             const uint32_t*) {
  return 0;
}

int32_t CMP4StreamParserBase::PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop,
                                       uint32_t) {
  const int32_t status = input.Push(data, size, start, stop);
  if (status < 0) return status;
  return Parse(false);
}

int32_t CMP4StreamParserBase::EndOfStream() {
  // Parse must come first, since Reset empties the input it cuts.
  const int32_t status = Parse(true);
  // The reset runs either way: a failed last cut leaves nothing worth keeping.
  const int32_t reset = Reset();
  return status < 0 ? status : reset;
}

int32_t CMP4StreamParserBase::Reset() {
  input.Reset();
  return 0;
}
