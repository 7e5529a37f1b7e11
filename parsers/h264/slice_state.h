// Slice-to-slice state of the H.264 access-unit parser: whether each slice begins a new
// picture and a new frame, and the picture order count of the picture it belongs to.
#pragma once

#include <cstdint>

#include "spl/h264/pps.h"
#include "spl/h264/slice.h"
#include "spl/h264/slice_state.h"
#include "spl/h264/sps.h"

class CMP4SliceState : public SPL_H264::H264StateSlices {
 public:
  // Back to the state before the first slice, picture order count history included.
  void ResetAll();
  // Takes the next slice in decoding order with its active parameter sets: sets the new-picture
  // and new-frame flags and, for a new picture, its picture order count as the picture value.
  void Update(const SPL_H264::H264HdrSlice& slice, const SPL_H264::H264HdrSeqParSet& sps,
              const SPL_H264::H264HdrPictParSet& pps);
  // The first-slice test of a primary coded picture (ISO/IEC 14496-10, 7.4.1.2.4).
  static bool IsNewPictureWithPps(const SPL_H264::H264HdrSlice& previous, const SPL_H264::H264HdrSlice& current,
                                  const SPL_H264::H264HdrSeqParSet& sps, const SPL_H264::H264HdrPictParSet& pps);
  int32_t GetPictureOrderCount() const { return static_cast<int32_t>(GetPictureValue()); }

 private:
  // Picture order count of the slice's field, or of its frame (the smaller field count).
  int32_t ComputePictureOrderCount(const SPL_H264::H264HdrSlice& slice, const SPL_H264::H264HdrSeqParSet& sps);
  void MarkFieldSeen(const SPL_H264::H264HdrSlice& slice);

  // History of the previous reference picture (type 0) and previous picture (types 1, 2).
  int64_t prevPicOrderCntMsb = 0;
  int64_t prevPicOrderCntLsb = 0;
  int64_t prevFrameNumOffset = 0;
  int64_t prevFrameNumForPoc = 0;
};
