// DTS Coherent Acoustics core frame header (ETSI TS 102 114), in the 16-bit word form or the
// 14-bit packing, where each big-endian 16-bit word carries 14 bits of the frame.
#pragma once

#include <cstdint>

#include "spl/header_base.h"

namespace SPL_DTS {

// The core sync 7F FE 80 01, or its 14-bit form 1F FF E8 00 07 Fx (x 0 to 3), which needs six
// bytes: with fewer `available` bytes only the 16-bit form is recognised.
bool IsDTSCoreSync(const uint8_t* p, uint32_t available);
// A start of the 14-bit sync that the next bytes may complete (1 to 5 bytes given).
bool StartsLike14BitSync(const uint8_t* p, uint32_t available);

class DTSHdr : public SPL::BaseHeaderSimple {
 public:
  // Reads the header at the start of [data, data + size).
  virtual bool Parse(const uint8_t* data, int32_t size);
  void Reset() override;

  uint32_t GetChannelCount() const;  // the LFE channel is not counted
  // 100-ns units, rounded.
  uint64_t GetFrameDuration() const;
  // 16, 20 or 24; 0 for the unused resolution codes.
  uint32_t GetBitsPerSample() const;
  // Bytes the frame takes in the stream: FSIZE + 1, or in the 14-bit packing the whole words
  // that carry FSIZE + 1 bytes at 14 bits per word (8/7 of the size, the last word padded).
  uint32_t GetFrameBytes() const;

  bool FTYPE = false;
  uint8_t SHORT = 0;
  bool CPF = false;
  uint8_t NBLKS = 0;
  uint16_t FSIZE = 0;
  uint8_t AMODE = 0;
  uint16_t sampleRate = 0;
  uint32_t bitRate = 0;
  bool DYNF = false;
  bool TIMEF = false;
  bool AUXF = false;
  bool HDCD = false;
  uint8_t EXT_AUDIO_ID = 0;
  bool EXT_AUDIO = false;
  uint8_t ASPF = 0;
  uint8_t LFF = 0;
  uint8_t HFLAG = 0;
  uint8_t FILTS = 0;
  uint8_t VERNUM = 0;
  uint8_t CHIST = 0;
  uint8_t PCMR = 0;
  uint8_t is14Bit = 0;
};

// True when either header is not valid, or their sample rates or FSIZE differ.
bool HeadersDiffer(const DTSHdr& a, const DTSHdr& b);

// CRC-16 (polynomial 0x1021, not reflected, no final XOR, starting at 0xFFFF) over n bytes;
// the result is also stored in *crc when given. A block followed by its own CRC word gives 0.
uint16_t Crc16(uint16_t* crc, const uint8_t* p, uint32_t n);

// The readers take int32_t sizes: a longer window is read as its first INT32_MAX bytes.
inline int32_t ReadableSize(uint32_t size) { return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size); }

// round(value), rounding halves up, for the non-negative durations and rates of the headers.
uint64_t RoundedRatio(double numerator, double denominator);

}  // namespace SPL_DTS
