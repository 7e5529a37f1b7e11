// The base of the video parsers: access units wait in a video frame sequence until their
// group of pictures is complete.
#pragma once

#include "parsers/framework/parser_base.h"

class CMP4StreamParserVideo : public CMP4StreamParserBase {
 public:
  using CFrameSequenceVideo = ::CFrameSequenceVideo;

  explicit CMP4StreamParserVideo(CParserCallBack* owner) : CMP4StreamParserBase(owner), frames(owner) {}
  // Drops the queued frames and the input.
  int32_t Reset() override {
    frames.DiscardAll();
    return CMP4StreamParserBase::Reset();
  }
  // 1 unless the codec knows better; read by the engine when it finishes the file.
  virtual uint32_t GetStreamConstant() { return 1; }

 protected:
  CFrameSequenceVideo frames;
};
