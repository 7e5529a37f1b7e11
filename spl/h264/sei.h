// H.264 SEI NAL units: buffering period, picture timing and recovery point messages, and the
// payload types of all messages in order.
#pragma once

#include <cstdint>
#include <vector>

#include "spl/h264/nal_unit.h"
#include "spl/h264/sps.h"

namespace SPL_H264 {

enum SeiPayloadType : uint32_t {
  kSeiBufferingPeriod = 0,
  kSeiPicTiming = 1,
  kSeiUserDataUnregistered = 5,
  kSeiRecoveryPoint = 6,
};

struct H264ClockTimestamp {
  uint8_t clock_timestamp_flag = 0;
  uint8_t ct_type = 0;
  uint8_t nuit_field_based_flag = 0;
  uint8_t counting_type = 0;
  uint8_t full_timestamp_flag = 0;
  uint8_t discontinuity_flag = 0;
  uint8_t cnt_dropped_flag = 0;
  uint8_t n_frames = 0;
  uint8_t seconds_flag = 0;
  uint8_t seconds_value = 0;
  uint8_t minutes_flag = 0;
  uint8_t minutes_value = 0;
  uint8_t hours_flag = 0;
  uint8_t hours_value = 0;
  uint32_t time_offset = 0;
};

struct H264PicTiming {
  uint32_t present = 0;
  uint32_t cpb_removal_delay = 0;
  uint32_t dpb_output_delay = 0;
  int32_t pic_struct = -1;
  int32_t NumClockTS = 0;
  float frameDurationFactor = 1.0f;  // frame periods the picture is displayed for
  H264ClockTimestamp clock[3];
};

struct H264BufferingPeriod {
  uint32_t present = 0;
  uint32_t seq_parameter_set_id = 0;
  uint32_t nalCount = 0;
  uint32_t nal_initial_cpb_removal_delay[H264HrdParameters::kMaxCpb] = {};
  uint32_t nal_initial_cpb_removal_delay_offset[H264HrdParameters::kMaxCpb] = {};
  uint32_t vclCount = 0;
  uint32_t vcl_initial_cpb_removal_delay[H264HrdParameters::kMaxCpb] = {};
  uint32_t vcl_initial_cpb_removal_delay_offset[H264HrdParameters::kMaxCpb] = {};
};

struct H264RecoveryPoint {
  uint32_t present = 0;
  uint32_t recovery_frame_cnt = 0;
  uint8_t exact_match_flag = 0;
  uint8_t broken_link_flag = 0;
  uint8_t changing_slice_group_idc = 0;
};

struct H264SeiFields : NalFields {
  H264PicTiming picTiming;
  H264BufferingPeriod bufferingPeriod;
  H264RecoveryPoint recoveryPoint;
  // Types of the messages in order; buffering period, picture timing and recovery point are
  // listed only when they were read.
  std::vector<uint32_t> payloadTypes;
};

class H264HdrSEI : public SPL::BaseHeaderSimple, public H264SeiFields {
 public:
  void Reset() override;
  // sps: the active sequence parameter set (may be null); without it buffering period and
  // picture timing are not read.
  bool Parse(const uint8_t* data, int32_t size, const H264HdrSeqParSet* sps);
  bool HasPayloadType(uint32_t type) const;

 private:
  SPL::HeaderState WalkMessages(const NalPayload& nal, const H264HdrSeqParSet* sps);
  void ReadBufferingPeriod(SPL::BitstreamReader& r, const H264HdrSeqParSet& sps);
  void ReadPicTiming(SPL::BitstreamReader& r, const H264HdrSeqParSet& sps);
  void ReadRecoveryPoint(SPL::BitstreamReader& r);
};

}  // namespace SPL_H264
