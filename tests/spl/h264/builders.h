// Test helper: hand-built H.264 parameter sets, slices and SEI messages.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/spl/nal_builder.h"

namespace spltest {

// Values go into the bitstream without a range check, so a test can write invalid sets. Width and
// height hold the count minus 1: 10 and 8 mean 11 x 9 macroblocks, 176 x 144. VUI timing counts
// fields, so the defaults give 50 / (2 * 1) = 25 frames a second.
struct SpsSpec {
  uint32_t profile = 66;
  uint64_t spsId = 0;
  uint64_t chromaFormat = 1;
  bool separatePlanes = false;
  bool scaling = false;        // matrix present: list 0 uses the default, the others are flat
  int64_t firstScalingDelta = -8;
  uint64_t pocType = 0;
  uint64_t lsbMinus4 = 0;
  uint64_t pocCycle = 0;
  uint64_t widthMbs = 10;
  uint64_t heightMapUnits = 8;
  bool frameMbsOnly = true;
  bool vui = false;
  uint32_t unitsInTick = 1;
  uint32_t timeScale = 50;
  bool nalHrd = false;
  uint64_t cpbCountMinus1 = 0;
  bool picStruct = false;
  uint64_t numViewsMinus1 = 1;
};

inline RbspWriter SpsPayload(const SpsSpec& s) {
  RbspWriter w;
  w.U(8, s.profile).U(8, 0).U(8, 30).UE(s.spsId);
  const bool high = s.profile == 100 || s.profile == 244 || s.profile == 118 || s.profile == 122;
  if (high) {
    w.UE(s.chromaFormat);
    if (s.chromaFormat == 3) w.Bit(s.separatePlanes);
    w.UE(0).UE(0).Bit(0).Bit(s.scaling);
    if (s.scaling) {
      const int lists = s.chromaFormat == 3 ? 12 : 8;
      for (int i = 0; i < lists; ++i) {
        w.Bit(1);
        if (i == 0) {
          w.SE(s.firstScalingDelta);
          // Scales start from 8, so a first delta of -8 makes the next scale 0, which selects the
          // default list and ends its coding; otherwise the 15 remaining deltas must follow.
          if (s.firstScalingDelta != -8) {
            for (int j = 1; j < 16; ++j) w.SE(0);
          }
        } else {
          // Zero deltas keep the starting scale of 8; list 7 opens with a delta of 1 and stays at
          // 9, so it can be told from the other lists.
          for (int j = 0; j < (i < 6 ? 16 : 64); ++j) w.SE(i == 7 && j == 0 ? 1 : 0);
        }
      }
    }
  }
  w.UE(0).UE(s.pocType);
  if (s.pocType == 0) w.UE(s.lsbMinus4);
  if (s.pocType == 1) {
    w.Bit(0).SE(1).SE(-1).UE(s.pocCycle);
    // The offsets repeat -2, -1, 0, 1, 2. A count above 300 claims more offsets than are written,
    // which keeps the output small for huge counts.
    for (uint64_t i = 0; i < s.pocCycle && i < 300; ++i) w.SE(static_cast<int64_t>(i % 5) - 2);
  }
  w.UE(2).Bit(0).UE(s.widthMbs).UE(s.heightMapUnits).Bit(s.frameMbsOnly);
  if (!s.frameMbsOnly) w.Bit(0);
  w.Bit(1).Bit(0).Bit(s.vui);
  if (s.vui) {
    w.Bit(0).Bit(0).Bit(0).Bit(0).Bit(1).U(32, s.unitsInTick).U(32, s.timeScale).Bit(1);
    w.Bit(s.nalHrd);
    if (s.nalHrd) {
      w.UE(s.cpbCountMinus1).U(4, 0).U(4, 0);
      for (uint64_t i = 0; i <= s.cpbCountMinus1 && i < 40; ++i) w.UE(1000).UE(2000).Bit(0);
      // The first three are lengths minus 1, thus 24 bits each; the last is the time offset length
      // itself, also 24.
      w.U(5, 23).U(5, 23).U(5, 23).U(5, 24);
    }
    w.Bit(0);
    if (s.nalHrd) w.Bit(0);
    w.Bit(s.picStruct).Bit(0);
  }
  if (s.profile == 118 || s.profile == 128) w.Bit(1).UE(s.numViewsMinus1);
  return w.Trailing();
}

inline std::vector<uint8_t> Sps(const SpsSpec& s, uint8_t type = 7) { return Nal(3, type, SpsPayload(s)); }

struct PpsSpec {
  uint64_t ppsId = 0;
  uint64_t spsId = 0;
  bool bottomFieldPoc = false;
  uint64_t sliceGroupsMinus1 = 0;
  uint64_t mapType = 0;
  uint64_t mapUnitsMinus1 = 0;
  uint64_t mapIdsWritten = 0;  // type 6: slice_group_id values actually written
  uint64_t refIdxL0 = 0;
  bool redundantPicCnt = false;
};

inline std::vector<uint8_t> Pps(const PpsSpec& p) {
  RbspWriter w;
  w.UE(p.ppsId).UE(p.spsId).Bit(0).Bit(p.bottomFieldPoc).UE(p.sliceGroupsMinus1);
  // Hostile group counts get only a few entries written.
  const uint64_t groupsWritten = p.sliceGroupsMinus1 < 16 ? p.sliceGroupsMinus1 : 16;
  if (p.sliceGroupsMinus1 > 0) {
    w.UE(p.mapType);
    if (p.mapType == 0) {
      // Type 0 needs a run length for each group, one more than sliceGroupsMinus1; type 2 below
      // needs corners for all groups but the last, which takes what is left.
      for (uint64_t i = 0; i <= groupsWritten; ++i) w.UE(3);
    } else if (p.mapType == 2) {
      for (uint64_t i = 0; i < groupsWritten; ++i) w.UE(0).UE(5);
    } else if (p.mapType == 6) {
      // mapUnitsMinus1 and mapIdsWritten are independent, so a set can claim more ids than it
      // holds. Two bits per id is the width for three or four groups.
      w.UE(p.mapUnitsMinus1);
      for (uint64_t i = 0; i < p.mapIdsWritten; ++i) w.U(2, i % 3);
    }
  }
  w.UE(p.refIdxL0).UE(0).Bit(0).U(2, 0).SE(-3).SE(0).SE(-2).Bit(1).Bit(0).Bit(p.redundantPicCnt);
  return Nal(3, 8, w.Trailing());
}

struct SliceSpec {
  uint8_t refIdc = 2;
  uint8_t type = 1;  // NAL unit type
  uint64_t sliceType = 0;
  uint64_t ppsId = 0;
  uint32_t colourPlane = 0;
  uint32_t frameNum = 0;
  bool field = false;
  bool bottom = false;
  uint64_t idrPicId = 0;
  uint32_t pocLsb = 0;
  // Type 20 slices are non-IDR, with a reference list modification of idc 4 when set.
  bool interViewModification = false;
  uint32_t modifications = 0;  // list 0 modifications of idc 0
  uint32_t markingOps = 0;     // memory_management_control_operation 1 entries (non-IDR)
};

// A slice header for the sets built from spec (frame_num 4 bits, lsb 4 + lsbMinus4 bits).
inline std::vector<uint8_t> Slice(const SliceSpec& s, const SpsSpec& sps, const PpsSpec& pps) {
  RbspWriter w;
  if (s.type == 20) w.Bit(0).Bit(1).U(6, 0).U(10, 1).U(3, 0).Bit(0).Bit(1).Bit(1);
  w.UE(0).UE(s.sliceType).UE(s.ppsId);
  if (sps.separatePlanes) w.U(2, s.colourPlane);
  w.U(4, s.frameNum);
  if (!sps.frameMbsOnly) {
    w.Bit(s.field);
    if (s.field) w.Bit(s.bottom);
  }
  const bool idr = s.type == 5;
  if (idr) w.UE(s.idrPicId);
  if (sps.pocType == 0) {
    w.U(static_cast<uint32_t>(4 + sps.lsbMinus4), s.pocLsb);
    if (pps.bottomFieldPoc && !s.field) w.SE(0);
  } else if (sps.pocType == 1) {
    // Needed because SpsPayload writes 0 for delta_pic_order_always_zero_flag.
    w.SE(1);
    if (pps.bottomFieldPoc && !s.field) w.SE(0);
  }
  if (pps.redundantPicCnt) w.UE(0);
  const uint64_t t = s.sliceType % 5;
  if (t == 1) w.Bit(1);
  if (t == 0 || t == 1 || t == 3) w.Bit(0);
  if (t != 2 && t != 4) {
    w.Bit(s.interViewModification || s.modifications > 0);
    if (s.interViewModification) w.UE(4).UE(0).UE(3);
    if (s.modifications > 0) {
      for (uint32_t i = 0; i < s.modifications; ++i) w.UE(0).UE(0);
      w.UE(3);
    }
    if (t == 1) w.Bit(0);
  }
  if (s.refIdc != 0) {
    if (idr) {
      w.Bit(0).Bit(0);
    } else {
      w.Bit(s.markingOps > 0);
      if (s.markingOps > 0) {
        for (uint32_t i = 0; i < s.markingOps; ++i) w.UE(1).UE(0);
        w.UE(0);
      }
    }
  }
  // With the -3 from Pps, the delta of 2 gives a QP of 26 - 3 + 2 = 25. The three deblocking
  // fields must follow since Pps sets the flag that announces them.
  w.SE(2).UE(0).SE(0).SE(0);
  w.U(16, 0xFFFF);  // slice data
  return Nal(s.refIdc, s.type, w);
}

// One SEI message: type and size with 0xFF extension bytes.
inline void SeiMessage(RbspWriter& w, uint32_t type, const std::vector<uint8_t>& payload) {
  // A value of 255 goes out as 0xFF and 0x00, since a last byte of 0xFF would read as an
  // extension; a size of 300 becomes 0xFF and 45. The message is only appended, so the caller can
  // add more before closing the payload.
  for (; type >= 255; type -= 255) w.U(8, 0xFF);
  w.U(8, type);
  uint64_t size = payload.size();
  for (; size >= 255; size -= 255) w.U(8, 0xFF);
  w.U(8, size);
  w.Bytes(payload);
}

inline std::vector<uint8_t> RecoveryPointPayload(uint32_t frames) {
  RbspWriter w;
  w.UE(frames).Bit(1).Bit(0).U(2, 0);
  return w.Trailing().Data();
}

}  // namespace spltest
