/*
 * Reads the 48 bits of the header field by field, refuses a set reserved bit and codes the tables
 * do not cover, and turns the rest into rate, depth and duration. Each read moves the bit
 * position, so the calls must keep their order and widths.
 */
#include "spl/pcm/dvd_lpcm_header.h"

#include "spl/bitstream_reader.h"

namespace SPL_LPCM {

namespace {

constexpr uint32_t kQuantisationBits[] = {16, 20, 24};
constexpr uint32_t kSampleRates[] = {48000, 96000};

}  // namespace

bool LPCMHdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (!data) return SetInvalid();
  if (size < kHeaderBytes) return SetNeedsMoreData();
  SPL::BitstreamReader bits(false);
  bits.Init(data, kHeaderBytes);
  frameHeaders = static_cast<uint8_t>(bits.GetBits(8));
  firstAccessUnit = static_cast<uint16_t>(bits.GetBits(16));
  emphasis = static_cast<uint8_t>(bits.GetBit());
  mute = static_cast<uint8_t>(bits.GetBit());
  const uint32_t reserved = bits.GetBit();
  frameNumber = static_cast<uint8_t>(bits.GetBits(5));
  quantisation = static_cast<uint8_t>(bits.GetBits(2));
  samplingFrequency = static_cast<uint8_t>(bits.GetBits(2));
  bits.SkipBits(1);
  channels = static_cast<uint8_t>(bits.GetBits(3) + 1);
  dynamicRange = static_cast<uint8_t>(bits.GetBits(8));
  // Must come before the lookups: quantisation 3 or sampling code 2 would index past the end of
  // its table.
  if (reserved != 0 || quantisation == 3 || samplingFrequency > 1) return SetInvalid();
  sampleRate = kSampleRates[samplingFrequency];
  bitsPerSample = kQuantisationBits[quantisation];
  // A count of 3 gives 49998, just under 5 ms.
  duration = uint32_t{frameHeaders} * kFrameDuration;
  return SetValid();
}

}  // namespace SPL_LPCM
