// The H.263 parser: one sample per picture, from its picture start code to the next. Times
// run on the parser's own clock: each picture lasts one frame duration, times the step of
// its temporal references unless the host's rate is fixed. Input time marks are not used.
//
// Bytes are scanned once: the scan position and the current picture's header are kept
// between pushes.
#pragma once

#include <cstdint>

#include "parsers/framework/parser_base.h"
#include "spl/h263/picture_header.h"
#include "spl/sync_scanners.h"

class CMP4StreamParserVH263 : public CMP4StreamParserBase {
 public:
  // frameRate 0: the frame duration comes from the first push's times.
  CMP4StreamParserVH263(CParserCallBack* owner, double frameRate, bool fixedRate);

  // The first push without a frame rate sets the frame duration: stop - start when it is
  // positive and below 10 s, else 333667.
  int32_t PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop, uint32_t extra) override;
  int32_t Reset() override;
  int32_t Parse(bool final) override;
  // 1 once a B picture has been emitted.
  uint32_t GetStreamConstant() const { return hasBFrames; }
  uint64_t GetPictureCounter() override { return pictures; }

  uint64_t FrameDuration() const { return frameDuration; }
  uint32_t BufferedBytes() const { return input.GetSize(); }

 private:
  // Emits [input front, + size) as the picture of `current`; `next` is the header of the
  // picture after it, or null at the end of the stream.
  int32_t EmitPicture(uint32_t size, const SPL_H263::H263HdrPicture* next);
  void ConsumeFront(uint32_t n);

  uint64_t frameDuration = 0;
  uint64_t clock = 0;  // end of the last picture
  uint32_t tickStep = 0;
  uint64_t pictures = 0;
  uint32_t hasBFrames = 0;
  bool fixedRate = false;
  SPL_H263::H263Parser scanner;
  SPL_H263::H263HdrPicture current;  // valid once the input begins with a picture
  uint32_t scanOffset = 0;           // from the input's read pointer
};
