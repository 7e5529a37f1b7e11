/*
 * Follows the slices of a stream and tells for each one whether it opens a new picture or a new
 * frame, and which order count the picture has. Update is the way in: it computes the order count,
 * compares the slice with the previous one, and last stores it for the next comparison. The order
 * count builds on values kept from earlier pictures, so slices must come in stream order.
 */
#include "parsers/h264/slice_state.h"

#include <algorithm>

using SPL_H264::H264HdrPictParSet;
using SPL_H264::H264HdrSeqParSet;
using SPL_H264::H264HdrSlice;

void CMP4SliceState::ResetAll() {
  Reset();
  prevPicOrderCntMsb = prevPicOrderCntLsb = prevFrameNumOffset = prevFrameNumForPoc = 0;
}

bool CMP4SliceState::IsNewPictureWithPps(const H264HdrSlice& previous, const H264HdrSlice& current,
                                         const H264HdrSeqParSet& sps, const H264HdrPictParSet& pps) {
  if (!previous.IsValid()) return true;
  // Without slice groups, a slice at macroblock 0 is taken as the start of a picture even when
  // every other field matches the previous slice.
  if (current.first_mb_in_slice == 0 && pps.num_slice_groups_minus1 == 0) return true;
  if (current.frame_num != previous.frame_num) return true;
  if (current.pic_parameter_set_id != previous.pic_parameter_set_id) return true;
  if (current.field_pic_flag != previous.field_pic_flag) return true;
  // Only a change between zero and nonzero counts: slices with 1 and 2 may share a picture, those
  // with 0 and 1 may not.
  if (current.nal_ref_idc != previous.nal_ref_idc && (current.nal_ref_idc == 0 || previous.nal_ref_idc == 0)) {
    return true;
  }
  if (current.field_pic_flag && current.bottom_field_flag != previous.bottom_field_flag) return true;
  if (current.IsIDR() != previous.IsIDR()) return true;
  if (current.IsIDR() && current.idr_pic_id != previous.idr_pic_id) return true;
  if (sps.pic_order_cnt_type == 0 && (current.pic_order_cnt_lsb != previous.pic_order_cnt_lsb ||
                                      current.delta_pic_order_cnt_bottom != previous.delta_pic_order_cnt_bottom)) {
    return true;
  }
  return sps.pic_order_cnt_type == 1 && (current.delta_pic_order_cnt[0] != previous.delta_pic_order_cnt[0] ||
                                         current.delta_pic_order_cnt[1] != previous.delta_pic_order_cnt[1]);
}

int32_t CMP4SliceState::ComputePictureOrderCount(const H264HdrSlice& slice, const H264HdrSeqParSet& sps) {
  const bool idr = slice.IsIDR();
  const bool reference = slice.nal_ref_idc != 0;
  const bool bottomField = slice.field_pic_flag && slice.bottom_field_flag;
  int64_t top = 0;
  int64_t bottom = 0;
  if (sps.pic_order_cnt_type == 0) {
    const int64_t maxLsb = int64_t{1} << (sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    if (idr) prevPicOrderCntMsb = prevPicOrderCntLsb = 0;
    const int64_t lsb = slice.pic_order_cnt_lsb;
    int64_t msb = prevPicOrderCntMsb;
    // With maxLsb 16, going from lsb 14 to 2 is a drop of 12, at least half the range, so the
    // counter has wrapped and msb grows by 16. Going from 2 to 14 means a picture from before the
    // wrap, and msb shrinks by 16.
    if (lsb < prevPicOrderCntLsb && prevPicOrderCntLsb - lsb >= maxLsb / 2) {
      msb += maxLsb;
    } else if (lsb > prevPicOrderCntLsb && lsb - prevPicOrderCntLsb > maxLsb / 2) {
      msb -= maxLsb;
    }
    top = msb + lsb;
    bottom = slice.field_pic_flag ? msb + lsb : top + slice.delta_pic_order_cnt_bottom;
    // Only a reference picture becomes the base for the next one. Without a memory reset, further
    // slices of the same picture find their own lsb there and get the same msb.
    if (reference) {
      // After a memory reset the picture's top field counts from 0 (8.2.1: tempPicOrderCnt
      // is subtracted), and the next picture counts from there.
      prevPicOrderCntMsb = slice.has_mmco5 ? 0 : msb;
      prevPicOrderCntLsb = slice.has_mmco5 ? (slice.field_pic_flag ? 0 : top - std::min(top, bottom)) : lsb;
    }
  } else {
    const int64_t maxFrameNum = int64_t{1} << (sps.log2_max_frame_num_minus4 + 4);
    int64_t frameNumOffset = 0;
    if (!idr) {
      // A smaller frame_num means that it wrapped: from 15 to 0 with maxFrameNum 16 the offset
      // grows by 16.
      frameNumOffset = prevFrameNumForPoc > slice.frame_num ? prevFrameNumOffset + maxFrameNum : prevFrameNumOffset;
    }
    if (sps.pic_order_cnt_type == 1) {
      const int64_t cycle = sps.num_ref_frames_in_pic_order_cnt_cycle;
      const uint32_t kept = std::min<uint32_t>(sps.num_ref_frames_in_pic_order_cnt_cycle,
                                               H264HdrSeqParSet::kMaxRefFramesInPocCycle);
      int64_t absFrameNum = cycle != 0 ? frameNumOffset + slice.frame_num : 0;
      if (!reference && absFrameNum > 0) --absFrameNum;
      int64_t expected = 0;
      if (absFrameNum > 0 && kept > 0) {
        int64_t deltaPerCycle = 0;
        for (uint32_t i = 0; i < kept; ++i) deltaPerCycle += sps.offset_for_ref_frame[i];
        // With offsets 2 and 4 and absFrameNum 5, two whole cycles give 12 and the first offset of
        // the third adds 2, so expected becomes 14.
        const int64_t cycleCount = (absFrameNum - 1) / kept;
        const int64_t inCycle = (absFrameNum - 1) % kept;
        expected = cycleCount * deltaPerCycle;
        for (int64_t i = 0; i <= inCycle; ++i) expected += sps.offset_for_ref_frame[i];
      }
      if (!reference) expected += sps.offset_for_non_ref_pic;
      top = expected + slice.delta_pic_order_cnt[0];
      bottom = slice.field_pic_flag ? expected + sps.offset_for_top_to_bottom_field + slice.delta_pic_order_cnt[0]
                                    : top + sps.offset_for_top_to_bottom_field + slice.delta_pic_order_cnt[1];
    } else {
      // Output follows decoding order here: with offset 0, a reference picture with frame_num 2
      // gives 4, a non-reference one with 3 gives 5, and a reference one with 3 gives 6.
      const int64_t base = idr ? 0 : 2 * (frameNumOffset + slice.frame_num) - (reference ? 0 : 1);
      top = bottom = base;
    }
    prevFrameNumOffset = slice.has_mmco5 ? 0 : frameNumOffset;
    prevFrameNumForPoc = slice.has_mmco5 ? 0 : slice.frame_num;
  }
  // A picture with a memory reset has order count 0 once decoded; later pictures count from it.
  if (slice.has_mmco5) return 0;
  const int64_t poc = slice.field_pic_flag ? (bottomField ? bottom : top) : std::min(top, bottom);
  return static_cast<int32_t>(std::clamp<int64_t>(poc, INT32_MIN, INT32_MAX));
}

void CMP4SliceState::MarkFieldSeen(const H264HdrSlice& slice) {
  uint8_t& seen = slice.bottom_field_flag ? bottomFieldSeen_ : topFieldSeen_;
  // A field of a parity this frame already has starts the next frame.
  if (seen) {
    newFrame_ = 1;
    topFieldSeen_ = bottomFieldSeen_ = 0;
  }
  // This is a reference to the member, so after the clearing above only this field's parity is
  // marked.
  seen = 1;
}

void CMP4SliceState::Update(const H264HdrSlice& slice, const H264HdrSeqParSet& sps, const H264HdrPictParSet& pps) {
  if (!sps.IsValid()) return;
  // Runs for every slice to keep the counters going, but pictureValue_ takes the result only from
  // the slice that opens a picture.
  const int32_t poc = ComputePictureOrderCount(slice, sps);
  newFrame_ = 0;
  newPicture_ = 0;
  if (IsNewPictureWithPps(previousSlice_, slice, sps, pps)) {
    newPicture_ = 1;
    pictureValue_ = static_cast<uint32_t>(poc);
    if (slice.field_pic_flag) {
      // An IDR field after a non-IDR one opens a frame even when frame_num is equal. The reverse
      // does not, since a non-IDR field can be the second field of an IDR frame.
      const bool idrAfterOther = slice.IsIDR() && previousSlice_.IsValid() && !previousSlice_.IsIDR();
      if (static_cast<int64_t>(slice.frame_num) != previousFrameNum_ || idrAfterOther) {
        newFrame_ = 1;
        topFieldSeen_ = bottomFieldSeen_ = 0;
      }
      MarkFieldSeen(slice);
    } else {
      newFrame_ = 1;
      topFieldSeen_ = bottomFieldSeen_ = 0;
    }
    previousFrameNum_ = slice.frame_num;
  }
  previousSlice_ = slice;
}
