/*
 * Walks the messages of an H.264 SEI NAL unit and decodes buffering period, picture timing and
 * recovery point. A byte cursor that removes emulation-prevention bytes finds each message's type
 * and size, while a separate bit reader, started at the cursor's position, decodes the content.
 * The cursor then advances by the declared size, so a message that fails to decode does not
 * disturb the next one. Each decoder fills a local struct and stores it, with its type, after the
 * reader has reported no failure. Field widths for the first two kinds come from the sequence
 * parameter set, which must therefore be parsed beforehand.
 */
#include "spl/h264/sei.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace SPL_H264 {

using SPL::BitstreamReader;
using SPL::HeaderState;

namespace {

// Stop bit plus alignment zeros. It is compared where a message would start, so the same byte
// inside a payload does not end the walk.
constexpr uint8_t kTrailingBits = 0x80;
// Both tables are indexed by pic_struct, a 4-bit value, so 16 entries cover every input. Value 5,
// three fields, gives 3 timestamps and a factor of 1.5; the zeros from 9 on mark reserved values.
constexpr int32_t kNumClockTS[16] = {1, 1, 1, 2, 2, 3, 3, 2, 3, 0, 0, 0, 0, 0, 0, 0};
constexpr float kFrameDurationFactor[16] = {1, 1, 1, 1, 1, 1.5f, 1.5f, 2, 3, 1, 1, 1, 1, 1, 1, 1};

// Byte cursor over escaped NAL unit bytes: drops each 03 that follows two 00 bytes.
class EscapedByteCursor {
 public:
  // The cursor borrows the bytes, which must outlive it.
  EscapedByteCursor(const uint8_t* p, uint32_t size) : p_(p), end_(p + size) {}

  bool HasBytes() const { return p_ < end_; }
  const uint8_t* Position() const { return p_; }
  // Counts raw bytes, escapes included, so it is an upper limit on the unescaped bytes left.
  uint32_t Remaining() const { return static_cast<uint32_t>(end_ - p_); }
  // Lets a reader that starts in mid-unit recognise a 03 whose two zeros lie before its first
  // byte.
  uint32_t ZeroRun() const { return zeroRun_; }

  // The next unescaped byte; false when none is left.
  bool Next(uint8_t& b) {
    while (p_ < end_) {
      b = *p_++;
      // For 00 00 03 01 the caller gets 00 00 01. The dropped byte also restarts the run, so zeros
      // before it do not count towards the next escape.
      if (b == 3 && zeroRun_ >= 2) {
        zeroRun_ = 0;
        continue;
      }
      // Two zeros are all the test above needs, so the run is capped there.
      zeroRun_ = b == 0 ? std::min(2u, zeroRun_ + 1) : 0;
      return true;
    }
    return false;
  }

  // Skips n unescaped bytes. Runs without a 03 byte hold no emulation-prevention byte, so
  // they are passed over whole; only their trailing zeros carry over to what follows.
  void Skip(uint64_t n) {
    while (n > 0 && p_ < end_) {
      // Each unescaped byte takes at least one raw byte, so n raw bytes can be searched without
      // overshooting.
      const size_t span = static_cast<size_t>(std::min<uint64_t>(n, static_cast<uint64_t>(end_ - p_)));
      const uint8_t* three = static_cast<const uint8_t*>(std::memchr(p_, 3, span));
      const uint8_t* runEnd = three ? three : p_ + span;
      if (runEnd > p_) {
        // Counts back over at most two zeros at the end of the run, enough to judge a 03 that
        // follows.
        const uint8_t* q = runEnd;
        uint32_t zeros = 0;
        while (q > p_ && zeros < 2 && q[-1] == 0) {
          --q;
          ++zeros;
        }
        // If the run is nothing but zeros, it extends the earlier one: one zero before and one
        // here make two, and a following 03 is an escape.
        zeroRun_ = q == p_ ? std::min(2u, zeroRun_ + zeros) : zeros;
        n -= static_cast<uint64_t>(runEnd - p_);
        p_ = runEnd;
      }
      uint8_t b;
      // Next decides what the 03 is: data is returned itself, an escape gives way to the byte
      // after it. Either way one unescaped byte is used up.
      if (three && n > 0 && Next(b)) --n;
    }
  }

  // A payload type or size: 0xFF bytes add 255 each, the first other byte ends the value.
  bool ReadExtendedValue(uint8_t first, uint64_t& value) {
    // The caller has already taken the first byte from the cursor. FF FF 05 gives 255 + 255 + 5 =
    // 515.
    value = 0;
    uint8_t b = first;
    while (b == 0xFF) {
      value += 255;
      if (!Next(b)) return false;
    }
    value += b;
    return true;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  uint32_t zeroRun_ = 0;
};

}  // namespace

void H264HdrSEI::Reset() {
  BaseHeaderSimple::Reset();
  // The type list keeps its storage: a stream sends SEI with nearly every picture.
  std::vector<uint32_t> types = std::move(payloadTypes);
  // The list has been moved out by now; otherwise this assignment would replace it along with the
  // other fields.
  static_cast<H264SeiFields&>(*this) = H264SeiFields();
  types.clear();
  payloadTypes = std::move(types);
}

bool H264HdrSEI::HasPayloadType(uint32_t type) const {
  return std::find(payloadTypes.begin(), payloadTypes.end(), type) != payloadTypes.end();
}

bool H264HdrSEI::Parse(const uint8_t* data, int32_t size, const H264HdrSeqParSet* sps) {
  Reset();
  HeaderState state = ReadNalHeader(data, size, *this);
  if (state == HeaderState::kValid && nal_unit_type != kNalSei) state = HeaderState::kInvalid;
  if (state != HeaderState::kValid) return SetState(state);
  // Growing the type list can run out of memory; this turns that into an invalid header rather
  // than an exception for the caller.
  try {
    state = WalkMessages(FindNalPayload(data, size, *this), sps);
  } catch (const std::bad_alloc&) {
    state = HeaderState::kInvalid;
  }
  return SetState(state);
}

// The walk stays inside the NAL unit, so that message sizes can never carry it over the
// following units.
HeaderState H264HdrSEI::WalkMessages(const NalPayload& nal, const H264HdrSeqParSet* sps) {
  // A complete unit that ends inside a message is broken, while an open one may still receive the
  // rest.
  const HeaderState truncated = nal.complete ? HeaderState::kInvalid : HeaderState::kNeedsMoreData;
  EscapedByteCursor cursor(nal.data, nal.size);
  uint8_t b = 0;
  while (cursor.Next(b)) {
    if (b == kTrailingBits) return HeaderState::kValid;
    uint64_t type = 0;
    uint64_t payloadSize = 0;
    if (!cursor.ReadExtendedValue(b, type)) return truncated;
    if (!cursor.Next(b) || !cursor.ReadExtendedValue(b, payloadSize)) return truncated;
    if (payloadSize == 0) return HeaderState::kValid;
    // The size counts unescaped bytes, so one larger than even the raw remainder cannot fit.
    if (payloadSize > cursor.Remaining()) return truncated;

    BitstreamReader r(true);
    // The zero run goes along because an escape may be the first byte of the payload.
    r.Init(cursor.Position(), cursor.Remaining(), cursor.ZeroRun());
    const bool spsValid = sps != nullptr && sps->IsValid();
    if (type == kSeiBufferingPeriod) {
      if (spsValid) ReadBufferingPeriod(r, *sps);
    } else if (type == kSeiPicTiming) {
      if (spsValid && sps->timing_info_present_flag) ReadPicTiming(r, *sps);
    } else if (type == kSeiRecoveryPoint) {
      ReadRecoveryPoint(r);
    } else {
      // The type is summed in 64 bits and clamped, so an oversized one cannot wrap round to the
      // number of a known message.
      payloadTypes.push_back(static_cast<uint32_t>(std::min<uint64_t>(type, UINT32_MAX)));
    }
    cursor.Skip(payloadSize);
  }
  return HeaderState::kValid;
}

// On any early return bufferingPeriod keeps its defaults and the type stays unlisted. The delay
// widths are taken from the set passed in, not looked up by the id read here.
void H264HdrSEI::ReadBufferingPeriod(BitstreamReader& r, const H264HdrSeqParSet& sps) {
  H264BufferingPeriod bp;
  bp.seq_parameter_set_id = r.ReadUE();
  auto readDelays = [&r](const H264HrdParameters& hrd, uint32_t& count, uint32_t* delay, uint32_t* offset) {
    count = hrd.cpb_cnt_minus1 + 1;
    // The count is checked before the loop because the destination arrays hold kMaxCpb entries.
    if (count > H264HrdParameters::kMaxCpb) return false;
    const uint32_t bits = hrd.initial_cpb_removal_delay_length_minus1 + 1;
    for (uint32_t i = 0; i < count; ++i) {
      delay[i] = r.GetBits(bits);
      offset[i] = r.GetBits(bits);
    }
    return true;
  };
  // NAL delays come before VCL delays in the stream, and either group is absent when its flag is
  // clear.
  if (sps.nal_hrd_parameters_present_flag &&
      !readDelays(sps.nal_hrd, bp.nalCount, bp.nal_initial_cpb_removal_delay, bp.nal_initial_cpb_removal_delay_offset)) {
    return;
  }
  if (sps.vcl_hrd_parameters_present_flag &&
      !readDelays(sps.vcl_hrd, bp.vclCount, bp.vcl_initial_cpb_removal_delay, bp.vcl_initial_cpb_removal_delay_offset)) {
    return;
  }
  if (r.Failed()) return;
  bp.present = 1;
  bufferingPeriod = bp;
  payloadTypes.push_back(kSeiBufferingPeriod);
}

void H264HdrSEI::ReadPicTiming(BitstreamReader& r, const H264HdrSeqParSet& sps) {
  H264PicTiming pt;
  const bool nalHrd = sps.nal_hrd_parameters_present_flag != 0;
  // One pair of delays is coded even if both HRD sets exist, and the NAL set is preferred for its
  // widths. With neither set, no delays are coded and they stay 0.
  const H264HrdParameters* hrd = nalHrd ? &sps.nal_hrd : sps.vcl_hrd_parameters_present_flag ? &sps.vcl_hrd : nullptr;
  if (hrd != nullptr) {
    pt.cpb_removal_delay = r.GetBits(hrd->cpb_removal_delay_length_minus1 + 1);
    pt.dpb_output_delay = r.GetBits(hrd->dpb_output_delay_length_minus1 + 1);
  }
  if (sps.pic_struct_present_flag) {
    pt.pic_struct = static_cast<int32_t>(r.GetBits(4));
    pt.NumClockTS = kNumClockTS[pt.pic_struct];
    pt.frameDurationFactor = kFrameDurationFactor[pt.pic_struct];
    // A reserved pic_struct drops the message, leaving picTiming.pic_struct at -1.
    if (pt.NumClockTS == 0) return;
    const uint32_t timeOffsetLength = hrd != nullptr ? hrd->time_offset_length : 0;
    for (int32_t i = 0; i < pt.NumClockTS; ++i) {
      H264ClockTimestamp& c = pt.clock[i];
      c.clock_timestamp_flag = static_cast<uint8_t>(r.GetBit());
      // An absent timestamp is a single clear bit; its entry keeps its zeros.
      if (!c.clock_timestamp_flag) continue;
      c.ct_type = static_cast<uint8_t>(r.GetBits(2));
      c.nuit_field_based_flag = static_cast<uint8_t>(r.GetBit());
      c.counting_type = static_cast<uint8_t>(r.GetBits(5));
      c.full_timestamp_flag = static_cast<uint8_t>(r.GetBit());
      c.discontinuity_flag = static_cast<uint8_t>(r.GetBit());
      c.cnt_dropped_flag = static_cast<uint8_t>(r.GetBit());
      c.n_frames = static_cast<uint8_t>(r.GetBits(8));
      // A full timestamp has all three parts. Otherwise each part is announced by a flag, and
      // minutes can follow only seconds, hours only minutes.
      if (c.full_timestamp_flag) {
        c.seconds_value = static_cast<uint8_t>(r.GetBits(6));
        c.minutes_value = static_cast<uint8_t>(r.GetBits(6));
        c.hours_value = static_cast<uint8_t>(r.GetBits(5));
      } else {
        c.seconds_flag = static_cast<uint8_t>(r.GetBit());
        if (c.seconds_flag) {
          c.seconds_value = static_cast<uint8_t>(r.GetBits(6));
          c.minutes_flag = static_cast<uint8_t>(r.GetBit());
          if (c.minutes_flag) {
            c.minutes_value = static_cast<uint8_t>(r.GetBits(6));
            c.hours_flag = static_cast<uint8_t>(r.GetBit());
            if (c.hours_flag) c.hours_value = static_cast<uint8_t>(r.GetBits(5));
          }
        }
      }
      if (timeOffsetLength != 0) c.time_offset = r.GetBits(timeOffsetLength);
    }
  } else {
    // 0 stands for a plain frame, which sets a message without this element apart from the -1 of
    // no message.
    pt.pic_struct = 0;
  }
  if (r.Failed()) return;
  pt.present = 1;
  picTiming = pt;
  payloadTypes.push_back(kSeiPicTiming);
}

// All widths are fixed or self-describing, so this message can be read without a sequence
// parameter set.
void H264HdrSEI::ReadRecoveryPoint(BitstreamReader& r) {
  H264RecoveryPoint rp;
  rp.recovery_frame_cnt = r.ReadUE();
  rp.exact_match_flag = static_cast<uint8_t>(r.GetBit());
  rp.broken_link_flag = static_cast<uint8_t>(r.GetBit());
  rp.changing_slice_group_idc = static_cast<uint8_t>(r.GetBits(2));
  if (r.Failed()) return;
  rp.present = 1;
  recoveryPoint = rp;
  payloadTypes.push_back(kSeiRecoveryPoint);
}

}  // namespace SPL_H264
