// Assembly of one H.264 access unit into its sample: what its NAL units say about the
// picture, and the length-prefixed sample bytes (each start code replaced by a 4-byte
// big-endian length), encrypted one sub-sample per NAL unit when an applier is given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parsers/framework/front_queue.h"
#include "parsers/h264/byte_source.h"
#include "parsers/h264/nal_item.h"
#include "parsers/h264/options.h"

class IDrmEncryptionApplier;

struct H264PictureSummary {
  bool hasSlice = false;
  bool sync = false;    // IDR, or intra after a recovery point
  bool hasB = false;
  bool resetsMemory = false;  // all earlier pictures are output before this one
  uint8_t pictureClass = 0;  // from the first slice: 1 intra, 2 predicted, 3 bi-predicted
  uint32_t pictureType = 0;  // from the last slice: 1 I, 2 P, 3 B
  ClockStep framePeriod;  // of the first slice's sequence parameter set
  uint32_t reorderDepth = 0;
  float durationFactor = 0;  // picture timing; 0 without
};

class H264AccessUnit {
 public:
  // The first `count` items of `items`, with their bytes in `bytes`.
  H264AccessUnit(const FrontQueue<H264NalItem>& items, size_t count, const H264ByteSource& bytes)
      : items(items), count(count), bytes(bytes) {}

  H264PictureSummary Summarize() const;
  // Sample size of the NAL units the options keep; 0 when it would not fit 32 bits.
  uint32_t SampleSize(const H264NalOptions& options) const;
  // Writes the kept NAL units to out (SampleSize bytes). With an applier, each becomes one
  // sub-sample, preceded by the sync signal for a sync sample; the applier's status is
  // returned (0 on success).
  int32_t Write(const H264NalOptions& options, IDrmEncryptionApplier* applier, bool sync, uint8_t* out) const;

 private:
  const FrontQueue<H264NalItem>& items;
  size_t count;
  H264ByteSource bytes;
};
