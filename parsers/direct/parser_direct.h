// Parsers of samples the host already cut: every push is one sample, its bytes copied as they
// are. The direct parser serves timecode and host-described AMR streams; the subtitle parser
// keeps each sample's sub-sample sizes beside it.
#pragma once

#include <cstdint>

#include "parsers/framework/buffered_sample.h"
#include "parsers/framework/parser_base.h"

class CMP4StreamParserDirect : public CMP4StreamParserBase {
 public:
  explicit CMP4StreamParserDirect(CParserCallBack* owner) : CMP4StreamParserBase(owner) {}

  // One sample of (data, size) from start to stop (duration missing unless both are known).
  // -29 when it cannot be built; otherwise the owner's result.
  int32_t PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop, uint32_t extra) override;
  int32_t Parse(bool) override { return 0; }
};

class CMP4StreamParserSub : public CMP4StreamParserBase {
 public:
  explicit CMP4StreamParserSub(CParserCallBack* owner) : CMP4StreamParserBase(owner) {}

  // One sample with copies of the count sizes. -28 for null sizes with a count or sizes that
  // add up to more than size; -29 when it cannot be built; otherwise the owner's result.
  int32_t PushSubSamples(const uint8_t* data, uint32_t size, int64_t start, int64_t stop, uint32_t count,
                         const uint32_t* sizes) override;
  // A sample without sub-sample sizes.
  int32_t PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop, uint32_t extra) override;
  int32_t Parse(bool) override { return 0; }
};
