// Slice-to-slice state of an H.264 stream: the previous slice header and the test whether a
// slice starts a new primary coded picture. The access-unit parser derives from it and keeps
// the flags up to date.
#pragma once

#include <cstdint>

#include "spl/h264/slice.h"
#include "spl/h264/sps.h"

namespace SPL_H264 {

class H264StateSlices {
 public:
  H264StateSlices() { Reset(); }
  virtual ~H264StateSlices() = default;

  // Every first slice starts a new frame and a new picture.
  void Reset();
  bool IsNewFrame() const { return newFrame_ != 0; }
  bool IsNewPictureFlag() const { return newPicture_ != 0; }
  uint32_t GetPictureValue() const { return pictureValue_; }

  // Whether `current` starts a new primary coded picture after `previous`.
  static bool IsNewPicture(const H264HdrSlice& previous, const H264HdrSlice& current, const H264HdrSeqParSet& sps);

 protected:
  int64_t previousFrameNum_ = -1;
  H264HdrSlice previousSlice_;
  uint32_t pictureValue_ = 0;
  uint8_t newFrame_ = 1;
  uint8_t newPicture_ = 1;
  uint8_t newAccessUnit_ = 1;
  uint8_t topFieldSeen_ = 0;
  uint8_t bottomFieldSeen_ = 0;
};

}  // namespace SPL_H264
