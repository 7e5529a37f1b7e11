// Hands the video frame duration to the PCM parsers, which cut one video frame's audio per
// sample. The buffers manager sends one over every buffer and parser at start of output.
#pragma once

#include <cstdint>

#include "parsers/framework/visitor.h"
#include "parsers/pcm/parser_qv_lpcm.h"
#include "parsers/pcm/parser_wave.h"

class CVideoDurationVisitor : public CVisitor {
 public:
  explicit CVideoDurationVisitor(int64_t duration) : duration(duration) {}
  void VisitLpcmParser(CMP4StreamParserQV_LPCM& parser) override { parser.SetFrameDuration(duration); }
  void VisitWaveParser(CMP4StreamParserWave& parser) override { parser.SetFrameDuration(duration); }

 private:
  int64_t duration;  // 100 ns
};
