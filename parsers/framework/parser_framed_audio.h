// The base of the parsers whose samples are whole frames found by the frame walk (AC-3, MPEG
// audio): the walk runs on every Parse, and the first failure of an emitted frame is what
// Parse returns.
#pragma once

#include <cstdint>

#include "parsers/framework/frame_walk.h"
#include "parsers/framework/parser_audio.h"
#include "spl/sync_scanner_base.h"

class CMP4StreamParserFramedAudio : public CMP4StreamParserAudio, protected IFrameWalkFormat {
 public:
  int32_t Parse(bool final) override;
  int32_t Reset() override;

 protected:
  CMP4StreamParserFramedAudio(CParserCallBack* owner, SPL::BaseParserSimple& scanner)
      : CMP4StreamParserAudio(owner), scanner_(scanner) {}
  // Emits [p, p + size) lasting `frame`, timed by the marks of its bytes; with a writer, the
  // writer puts the bytes into the sample.
  void EmitWholeFrame(const uint8_t* p, uint32_t size, ClockStep frame, const IAudioFrameWriter* writer = nullptr);

 private:
  SPL::BaseParserSimple& scanner_;
  CFrameWalk walk_;
  int32_t walkStatus_ = 0;
};
