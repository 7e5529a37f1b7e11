// The AC-3 / E-AC-3 parser: one sample per AC-3 sync frame, or per E-AC-3 frame of
// independent substream 0 with the substream frames that follow it. Streams whose 16-bit
// words are byte-swapped are brought into order as the samples are copied.
#pragma once

#include <cstdint>

#include "parsers/framework/parser_framed_audio.h"
#include "spl/ac3/ac3_scanner.h"

class CMP4StreamParserAC3 : public CMP4StreamParserFramedAudio {
 public:
  explicit CMP4StreamParserAC3(CParserCallBack* owner) : CMP4StreamParserFramedAudio(owner, scanner) {}

 private:
  FrameStart FrameAt(const uint8_t* p, uint32_t size) override;
  uint32_t SuccessorBytes() const override;
  bool SuccessorValid(const uint8_t* p, const uint8_t* q) override;
  void TakeFrame(const uint8_t* p, uint32_t length) override;
  // The cut last sample is kept with the bytes that are there.
  void TakeCutFrame(const uint8_t* p, uint32_t size, uint32_t length) override;

  SPL_AC3::AC3Parser scanner;
};
