// The base of the JPEG 2000 parsers: every picture is one sync sample, timed by a running
// clock of whole frames (pictures carry no time of their own).
#pragma once

#include <cstdint>

#include "parsers/framework/parser_video.h"

class CMP4StreamParserCodestreamFrames : public CMP4StreamParserVideo {
 public:
  // Frames of 1 / frameRate seconds, or 1/25 s without a usable rate.
  CMP4StreamParserCodestreamFrames(CParserCallBack* owner, double frameRate);

  int64_t FrameDuration() const { return frameDuration; }
  int32_t Reset() override;

 protected:
  // Hands a copy of the size bytes at data over as the picture at the running time. The
  // clock moves on only when the owner took it, so a picture retried after -29 keeps its
  // time. -29 when the sample cannot be built or queued.
  int32_t EmitCodestreamFrame(const uint8_t* data, uint32_t size);

 private:
  const int64_t frameDuration;  // 100 ns
  int64_t runningTime = 0;
};
