// AC-3 and E-AC-3 sync frame header: the syncinfo and bit stream information of ATSC A/52 /
// ETSI TS 102 366 (annex E for E-AC-3), in either byte order of the 16-bit words, and the
// values derived from it (rate, channels, frame size, duration, bit rate).
#pragma once

#include <cstdint>

#include "spl/header_base.h"

namespace SPL_AC3 {

class AC3Hdr : public SPL::BaseHeaderSimple {
 public:
  // The bit stream information of every frame lies within this many bytes of its sync word.
  static constexpr uint32_t kMaxHeaderBytes = 128;

  // Reads the header of the frame starting at data (its sync word), of which size bytes are
  // readable. Fields the frame does not carry keep their older values.
  virtual bool Parse(const uint8_t* data, int32_t size);
  // bsid 11 to 16: the E-AC-3 syntax.
  bool IsEAC3() const { return bsid >= 11 && bsid <= 16; }
  // 0B 77 sets the big-endian flag, 77 0B (every 16-bit word swapped) clears it.
  bool TestSync(const uint8_t* p);
  // Audio blocks of 256 samples per frame.
  uint32_t Blocks() const;

  uint8_t substreamid = 0;
  uint8_t strmtyp = 0;  // E-AC-3: 0 independent, 1 dependent, 2 independent (converted AC-3)
  uint8_t fscod2 = 0;
  uint8_t numblkscod = 0;
  uint8_t dialnorm2 = 0;
  uint8_t compr2e = 0;
  uint8_t compr2 = 0;
  uint8_t chanmape = 0;
  uint16_t chanmap = 0;
  uint8_t bigEndian = 0;
  uint16_t crc1 = 0;
  uint8_t fscod = 0;
  uint8_t frmsizecod = 0;
  uint16_t sampleRate = 0;
  uint8_t channelCount = 0;
  uint16_t frameSize = 0;  // bytes of the whole sync frame
  uint32_t bitRate = 0;
  int64_t frameDuration = 0;  // 100-ns units
  uint8_t bsid = 0;
  uint8_t bsmod = 0;
  uint8_t acmod = 0;
  uint8_t cmixlev = 0;
  uint8_t surmixlev = 0;
  uint8_t dsurmod = 0;
  uint8_t lfeon = 0;
  uint8_t dialnorm = 0;
  uint8_t compre = 0;
  uint8_t compr = 0;
  uint8_t langcode = 0;
  uint8_t langcod = 0;

 private:
  bool ParseEac3(const uint8_t* data, uint32_t size);
  bool ParseAc3(const uint8_t* data, uint32_t size);
  // Rate, duration, bit rate and channel count from the fields read.
  bool Derive();
};

// The detector's consistency test: both valid, equal sample rates and byte orders.
bool HeadersMatch(const AC3Hdr& stored, const AC3Hdr& fresh);

// Copies n bytes (n even) with the two bytes of every 16-bit word exchanged.
void SwapWordBytes(const uint8_t* from, uint32_t n, uint8_t* to);

}  // namespace SPL_AC3
