/*
 * Restores the slice state to that of a stream start and tests, from two slice headers and their
 * SPS alone, whether the later slice opens a new picture, with the first difference found settling
 * it.
 */
#include "spl/h264/slice_state.h"

namespace SPL_H264 {

void H264StateSlices::Reset() {
  // No real frame_num equals -1, as they count from 0.
  previousFrameNum_ = -1;
  previousSlice_.Reset();
  pictureValue_ = 0;
  newFrame_ = 1;
  newPicture_ = 1;
  newAccessUnit_ = 1;
  topFieldSeen_ = 0;
  bottomFieldSeen_ = 0;
}

bool H264StateSlices::IsNewPicture(const H264HdrSlice& previous, const H264HdrSlice& current,
                                   const H264HdrSeqParSet& sps) {
  // Without three valid headers nothing can be compared, so the slice counts as a new picture.
  if (!previous.IsValid() || !current.IsValid() || !sps.IsValid()) return true;
  // Adjacent IDR pictures can both have frame_num 0; idr_pic_id tells them apart.
  if (current.IsIDR() && previous.IsIDR() && current.idr_pic_id != previous.idr_pic_id) return true;
  if (current.frame_num != previous.frame_num) return true;
  if (current.pic_parameter_set_id != previous.pic_parameter_set_id) return true;
  if (current.field_pic_flag != previous.field_pic_flag) return true;
  if (current.field_pic_flag && current.bottom_field_flag != previous.bottom_field_flag) return true;
  if (sps.pic_order_cnt_type == 0) {
    const bool frames = !current.field_pic_flag && !previous.field_pic_flag;
    if (frames && current.pic_order_cnt_lsb != previous.pic_order_cnt_lsb) return true;
    if (current.delta_pic_order_cnt_bottom != previous.delta_pic_order_cnt_bottom) return true;
  }
  if (sps.pic_order_cnt_type == 1) {
    if (current.delta_pic_order_cnt[0] != previous.delta_pic_order_cnt[0] ||
        current.delta_pic_order_cnt[1] != previous.delta_pic_order_cnt[1]) {
      return true;
    }
  }
  return false;
}

}  // namespace SPL_H264
