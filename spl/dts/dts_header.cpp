/*
 * Recognises and decodes the DTS core frame header, and derives duration, bit rate and stream size
 * from its fields. Parse first brings a 14-bit packed header into the 16-bit form, so a single
 * sequence of bit reads serves both. It tells input that ends too early from input that breaks a
 * rule, and the getters work on the fields it stored. The rounding and CRC helpers keep no state.
 */
#include "spl/dts/dts_header.h"

#include "spl/bitstream_reader.h"

namespace SPL_DTS {

namespace {

constexpr uint32_t kTimeUnitsPerSecond = 10000000;

// Core sampling frequencies by SFREQ; 0 marks the codes that are not used.
constexpr uint16_t kSampleRates[16] = {0, 8000, 16000, 32000, 0, 0, 11025, 22050,
                                       44100, 0, 0, 12000, 24000, 48000, 0, 0};

// Transmission bit rates by RATE, codes 0 to 28 (29 to 31 are derived from the frame).
constexpr uint32_t kBitRates[29] = {32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,
                                    256000,  320000,  384000,  448000,  512000,  576000,  640000,  768000,
                                    960000,  1024000, 1152000, 1280000, 1344000, 1408000, 1411200, 1472000,
                                    1536000, 1920000, 2048000, 3072000, 3840000};

constexpr uint8_t kChannelsByMode[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};

constexpr uint8_t kBitsByResolution[8] = {16, 16, 20, 20, 0, 24, 24, 0};

constexpr uint8_t k14BitSync[6] = {0x1F, 0xFF, 0xE8, 0x00, 0x07, 0xF0};

// Enough 14-bit words for the longest header (113 bits after unpacking).
constexpr uint32_t kPackedHeaderWords = 16;

// Unpacks up to kPackedHeaderWords 14-bit words of [data, data + size) into 16-bit form;
// returns the whole bytes written.
uint32_t Unpack14BitWords(const uint8_t* data, uint32_t size, uint8_t* out) {
  const uint32_t words = size / 2 < kPackedHeaderWords ? size / 2 : kPackedHeaderWords;
  uint64_t bits = 0;
  uint32_t held = 0;
  uint32_t written = 0;
  for (uint32_t i = 0; i < words; ++i) {
    // The top two bits of each word are padding and are masked off. The words 1FFF E800 give 28
    // bits, written as 7F FE 80 with four bits held for the next word.
    bits = (bits << 14) | (((uint32_t{data[2 * i]} << 8) | data[2 * i + 1]) & 0x3FFF);
    held += 14;
    while (held >= 8) {
      held -= 8;
      // The cast keeps just the eight bits due now; older bits above them were already written.
      out[written++] = static_cast<uint8_t>(bits >> held);
    }
  }
  return written;
}

}  // namespace

bool IsDTSCoreSync(const uint8_t* p, uint32_t available) {
  if (available >= 4 && p[0] == 0x7F && p[1] == 0xFE && p[2] == 0x80 && p[3] == 0x01) return true;
  // Three 14-bit words carry 42 bits: the 32 of the sync, then FTYPE 1, SHORT 31, CPF 0 and a
  // first NBLKS bit of 0. The last two bits belong to NBLKS and vary, hence the mask 0xFC.
  return available >= 6 && p[0] == 0x1F && p[1] == 0xFF && p[2] == 0xE8 && p[3] == 0x00 && p[4] == 0x07 &&
         (p[5] & 0xFC) == 0xF0;
}

bool StartsLike14BitSync(const uint8_t* p, uint32_t available) {
  if (available == 0 || available >= 6) return false;
  for (uint32_t i = 0; i < available; ++i) {
    if (i == 5 ? (p[i] & 0xFC) != 0xF0 : p[i] != k14BitSync[i]) return false;
  }
  return true;
}

uint64_t RoundedRatio(double numerator, double denominator) {
  return static_cast<uint64_t>(numerator / denominator + 0.5);
}

void DTSHdr::Reset() { *this = DTSHdr(); }

bool DTSHdr::Parse(const uint8_t* data, int32_t size) {
  // Fields from an earlier header must not survive a parse that stops early.
  Reset();
  if (data == nullptr || size < 4) return SetNeedsMoreData();
  const uint32_t available = static_cast<uint32_t>(size);
  uint8_t unpacked[kPackedHeaderWords * 14 / 8];
  const uint8_t* header = data;
  uint32_t headerBytes = available;
  // The first byte tells the two sync forms apart: 1F for the packed one, 7F for the other.
  if (IsDTSCoreSync(data, available) && data[0] == 0x1F) {
    is14Bit = 1;
    headerBytes = Unpack14BitWords(data, available, unpacked);
    header = unpacked;
  } else if (StartsLike14BitSync(data, available)) {
    return SetNeedsMoreData();
  } else if (!IsDTSCoreSync(data, available)) {
    return SetInvalid();
  }
  SPL::BitstreamReader bits(false);
  // Four bytes are sure to be there: a packed sync needs six input bytes, which unpack to five.
  bits.Init(header + 4, headerBytes - 4);
  auto overrun = [&bits] { return bits.IsOverrun(); };

  FTYPE = bits.GetBit() != 0;
  SHORT = static_cast<uint8_t>(bits.GetBits(5));
  // Overrun is tested before the values are judged, here and below. The reader gives 1 for bits
  // past the end, so a header cut short would otherwise pass for an invalid one.
  if (overrun()) return SetNeedsMoreData();
  if (FTYPE && SHORT != 31) return SetInvalid();
  CPF = bits.GetBit() != 0;
  NBLKS = static_cast<uint8_t>(bits.GetBits(7));
  if (overrun()) return SetNeedsMoreData();
  // The smallest accepted value, 5, stands for 6 blocks of 32 samples, or 192 samples.
  if (NBLKS < 5) return SetInvalid();
  FSIZE = static_cast<uint16_t>(bits.GetBits(14));
  if (overrun()) return SetNeedsMoreData();
  if (FSIZE < 95) return SetInvalid();
  AMODE = static_cast<uint8_t>(bits.GetBits(6));
  const uint32_t sfreq = bits.GetBits(4);
  if (overrun()) return SetNeedsMoreData();
  sampleRate = kSampleRates[sfreq];
  // This also keeps the frame duration, the divisor of the derived bit rate, above zero.
  if (sampleRate == 0) return SetInvalid();
  const uint32_t rate = bits.GetBits(5);
  const uint32_t reserved = bits.GetBit();
  if (overrun()) return SetNeedsMoreData();
  if (reserved != 0) return SetInvalid();
  DYNF = bits.GetBit() != 0;
  TIMEF = bits.GetBit() != 0;
  AUXF = bits.GetBit() != 0;
  HDCD = bits.GetBit() != 0;
  EXT_AUDIO_ID = static_cast<uint8_t>(bits.GetBits(3));
  EXT_AUDIO = bits.GetBit() != 0;
  if (overrun()) return SetNeedsMoreData();
  // Only the core extensions XCh (0), X96 (2) and XXCh (6) exist.
  if (EXT_AUDIO && EXT_AUDIO_ID != 0 && EXT_AUDIO_ID != 2 && EXT_AUDIO_ID != 6) return SetInvalid();
  ASPF = static_cast<uint8_t>(bits.GetBit());
  LFF = static_cast<uint8_t>(bits.GetBits(2));
  HFLAG = static_cast<uint8_t>(bits.GetBit());
  // These 16 bits are present only when CPF is set; without the skip, FILTS and the fields after
  // it would be read from the wrong place.
  if (CPF) bits.SkipBits(16);
  FILTS = static_cast<uint8_t>(bits.GetBit());
  VERNUM = static_cast<uint8_t>(bits.GetBits(4));
  CHIST = static_cast<uint8_t>(bits.GetBits(2));
  PCMR = static_cast<uint8_t>(bits.GetBits(3));
  if (overrun()) return SetNeedsMoreData();
  // Codes 29 to 31 take the frame's bits over its duration, so NBLKS, FSIZE and sampleRate must be
  // set by now.
  bitRate = rate < 29 ? kBitRates[rate]
                      : static_cast<uint32_t>(RoundedRatio((FSIZE + 1.0) * 8.0 * kTimeUnitsPerSecond,
                                                           static_cast<double>(GetFrameDuration())));
  return SetValid();
}

// Parse accepts AMODE codes 16 to 63, which have no table entry and count as one channel.
uint32_t DTSHdr::GetChannelCount() const { return AMODE < 16 ? kChannelsByMode[AMODE] : 1; }

uint64_t DTSHdr::GetFrameDuration() const {
  if (sampleRate == 0) return 0;
  // NBLKS 15 at 48000 Hz is 512 samples, or 106667 units.
  return RoundedRatio((NBLKS + 1.0) * 32.0 * kTimeUnitsPerSecond, sampleRate);
}

uint32_t DTSHdr::GetBitsPerSample() const { return kBitsByResolution[PCMR & 7]; }

uint32_t DTSHdr::GetFrameBytes() const {
  const uint32_t bytes = uint32_t{FSIZE} + 1;
  // 14 bits of the frame per 16-bit word, the last word padded.
  return is14Bit ? (bytes * 8 + 13) / 14 * 2 : bytes;
}

bool HeadersDiffer(const DTSHdr& a, const DTSHdr& b) {
  // Channel mode and bit rate are not compared, so they may change between frames that still count
  // as consistent.
  return !a.IsValid() || !b.IsValid() || a.sampleRate != b.sampleRate || a.FSIZE != b.FSIZE;
}

uint16_t Crc16(uint16_t* crc, const uint8_t* p, uint32_t n) {
  // One step of four bits of the 0x1021 polynomial per entry.
  static constexpr uint16_t kNibbleTable[16] = {0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5, 0x60C6, 0x70E7,
                                                0x8108, 0x9129, 0xA14A, 0xB16B, 0xC18C, 0xD1AD, 0xE1CE, 0xF1EF};
  uint16_t value = 0xFFFF;
  for (uint32_t i = 0; i < n; ++i) {
    // The high half of each byte goes in first. A single 00 byte takes the value from FFFF to 0E1F
    // and then to E1F0.
    value = static_cast<uint16_t>((value << 4) ^ kNibbleTable[(value >> 12) ^ (p[i] >> 4)]);
    value = static_cast<uint16_t>((value << 4) ^ kNibbleTable[(value >> 12) ^ (p[i] & 0x0F)]);
  }
  if (crc) *crc = value;
  return value;
}

}  // namespace SPL_DTS
