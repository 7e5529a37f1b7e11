// The MPEG audio parser (layers I to III of MPEG-1, MPEG-2 and MPEG-2.5): one sample per
// frame, header included.
#pragma once

#include <cstdint>

#include "parsers/framework/parser_framed_audio.h"
#include "spl/sync_scanners.h"

class CMP4StreamParserMP3 : public CMP4StreamParserFramedAudio {
 public:
  explicit CMP4StreamParserMP3(CParserCallBack* owner) : CMP4StreamParserFramedAudio(owner, scanner) {}

 private:
  FrameStart FrameAt(const uint8_t* p, uint32_t size) override;
  uint32_t SuccessorBytes() const override;
  bool SuccessorValid(const uint8_t* p, const uint8_t* q) override;
  void TakeFrame(const uint8_t* p, uint32_t length) override;
  // The cut last frame is kept with the bytes that are there.
  void TakeCutFrame(const uint8_t* p, uint32_t size, uint32_t length) override;

  SPL_AES::AESParser scanner;
};
