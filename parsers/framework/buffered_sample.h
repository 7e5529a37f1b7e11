// Sample records: one access unit (video) or frame (audio) handed from a parser to its
// stream's buffer. The buffer owns a sample once it is handed over.
#pragma once

#include <cstdint>
#include <vector>

#include "parsers/framework/media_time.h"
#include "parsers/framework/sample_block_pool.h"

class CMP4BufferedSample {
 public:
  CMP4BufferedSample() = default;
  // Duration is stop - start when both are known, otherwise missing.
  CMP4BufferedSample(int64_t start, int64_t stop);
  virtual ~CMP4BufferedSample() = default;
  CMP4BufferedSample(const CMP4BufferedSample&) = delete;
  CMP4BufferedSample& operator=(const CMP4BufferedSample&) = delete;

  // Stores the data pointer in *out and returns the size; 0 without data (*out untouched).
  uint32_t GetData(uint8_t** out) const;
  // Replaces the bytes with a copy of (bytes, size). -28 for null bytes with a size, -29 when
  // the copy cannot be allocated; the old bytes are then kept.
  int32_t SetData(const uint8_t* bytes, uint32_t size);
  // Takes over a block without copying; releases the old block.
  int32_t AttachData(SampleBlock block, uint32_t size);
  // Hands the block to the caller; the sample is left without data.
  SampleBlock DetachData();
  // Hands the block to the caller while the sample keeps its size: its bytes went out ahead
  // of the rest of its record. Null without data.
  SampleBlock HandOverData();
  bool DataHandedOver() const { return handedOver; }
  uint32_t GetSize() const { return size; }

  uint32_t pictureType = 0;  // 0 none, 1 I, 2 P, 3 B
  int64_t start = 0;
  int64_t stop = 0;
  int64_t duration = 0;
  uint8_t sync = 0;  // 1 for a random-access sample

 private:
  SampleBlock data;
  uint32_t size = 0;
  bool handedOver = false;
};

// A sample with the parser's own clock: the owner falls back on these when marks give no
// times, and uses them always in the continuous-time mode.
class CMP4BufferedSampleEx : public CMP4BufferedSample {
 public:
  using CMP4BufferedSample::CMP4BufferedSample;

  int64_t parserTime = kMissingTime;
  int64_t parserDuration = kMissingTime;
  uint8_t pictureClass = 0;  // 0 none, 1 intra, 2 predicted, 3 bi-predicted
  uint32_t sampleIndex = 0;
};

// A sample made of sub-samples whose sizes travel with it.
class CMP4BufferedSampleSubs : public CMP4BufferedSample {
 public:
  using CMP4BufferedSample::CMP4BufferedSample;

  std::vector<uint32_t> subSampleSizes;
};
