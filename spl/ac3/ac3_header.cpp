#include "spl/ac3/ac3_header.h"

#include <algorithm>

#include "spl/bitstream_reader.h"

namespace SPL_AC3 {

namespace {

constexpr int32_t kAc3MinimumBytes = 10;
constexpr uint32_t kSamplesPerBlock = 256;
constexpr uint32_t kLastFrameSizeCode = 37;
constexpr uint8_t kReservedStreamType = 3;

// Nominal bit rate (kbit/s) of each pair of frame size codes.
constexpr uint16_t kNominalKbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160,
                                       192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint8_t kChannelsOfAcmod[8] = {2, 1, 2, 3, 3, 4, 4, 5};
constexpr uint8_t kBlocksOfCode[4] = {1, 2, 3, 6};

// 16-bit words of an AC-3 frame: at 48 and 32 kHz a fixed multiple of the nominal rate, at
// 44.1 kHz the rate's share rounded down, with one more word for the odd codes.
uint32_t Ac3FrameWords(uint32_t fscod, uint32_t frmsizecod) {
  const uint32_t kbps = kNominalKbps[frmsizecod >> 1];
  if (fscod == 0) return 2 * kbps;
  if (fscod == 2) return 3 * kbps;
  return kbps * 320 / 147 + (frmsizecod & 1);
}

void SkipFlagged(SPL::BitstreamReader& bits, uint32_t n) {
  if (bits.GetBit()) bits.SkipBits(n);
}

// The mixing metadata of an E-AC-3 bit stream information; nothing of it is kept.
void SkipMixingMetadata(SPL::BitstreamReader& bits, const AC3Hdr& h, uint32_t blocks) {
  if (h.acmod > 2) {
    bits.SkipBits(2);
    if (h.acmod & 1) bits.SkipBits(6);
  }
  if (h.acmod & 4) bits.SkipBits(6);
  if (h.lfeon) SkipFlagged(bits, 5);
  if (h.strmtyp != 0) return;
  SkipFlagged(bits, 6);
  if (h.acmod == 0) SkipFlagged(bits, 6);
  SkipFlagged(bits, 6);
  const uint32_t mixdef = bits.GetBits(2);
  if (mixdef == 1) bits.SkipBits(5);
  if (mixdef == 2) bits.SkipBits(12);
  if (mixdef == 3) {
    const uint32_t mixdeflen = bits.GetBits(5);
    for (uint32_t i = 0; i < mixdeflen + 2; ++i) bits.SkipBits(8);
  }
  if (h.acmod < 2) {
    SkipFlagged(bits, 14);
    if (h.acmod == 0) SkipFlagged(bits, 14);
  }
  if (bits.GetBit()) {
    if (h.numblkscod == 0) {
      bits.SkipBits(5);
    } else {
      for (uint32_t block = 0; block < blocks; ++block) SkipFlagged(bits, 5);
    }
  }
}

}  // namespace

void SwapWordBytes(const uint8_t* from, uint32_t n, uint8_t* to) {
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const uint8_t first = from[i];
    to[i] = from[i + 1];
    to[i + 1] = first;
  }
}

bool AC3Hdr::TestSync(const uint8_t* p) {
  if (p[0] == 0x0B && p[1] == 0x77) {
    bigEndian = 1;
    return true;
  }
  if (p[0] == 0x77 && p[1] == 0x0B) {
    bigEndian = 0;
    return true;
  }
  return false;
}

uint32_t AC3Hdr::Blocks() const { return IsEAC3() ? kBlocksOfCode[numblkscod & 3] : 6; }

bool AC3Hdr::Parse(const uint8_t* data, int32_t size) {
  Reset();
  if (data == nullptr || size < 2 || !TestSync(data)) return SetInvalid();
  uint32_t n = static_cast<uint32_t>(size);
  uint8_t swapped[kMaxHeaderBytes];
  if (!bigEndian) {
    // Only the header is read, so only its bytes are brought into order.
    n = std::min(n, kMaxHeaderBytes) & ~1u;
    SwapWordBytes(data, n, swapped);
    data = swapped;
  }
  if (n < 6) return SetNeedsMoreData();
  const uint8_t streamBsid = data[5] >> 3;
  numblkscod = 0;
  bsmod = 0;
  if (streamBsid > 16) return SetInvalid();
  bsid = streamBsid;
  const bool ok = IsEAC3() ? ParseEac3(data, n) : ParseAc3(data, n);
  return ok && Derive();
}

bool AC3Hdr::ParseEac3(const uint8_t* data, uint32_t size) {
  SPL::BitstreamReader bits(false);
  bits.Init(data + 2, size - 2);
  strmtyp = static_cast<uint8_t>(bits.GetBits(2));
  if (strmtyp == kReservedStreamType) return SetInvalid();
  substreamid = static_cast<uint8_t>(bits.GetBits(3));
  frameSize = static_cast<uint16_t>((bits.GetBits(11) + 1) * 2);
  fscod = static_cast<uint8_t>(bits.GetBits(2));
  if (fscod == 3) {
    fscod2 = static_cast<uint8_t>(bits.GetBits(2));
    numblkscod = 3;
  } else {
    numblkscod = static_cast<uint8_t>(bits.GetBits(2));
  }
  acmod = static_cast<uint8_t>(bits.GetBits(3));
  lfeon = static_cast<uint8_t>(bits.GetBit());
  bits.SkipBits(5);  // bsid, read above
  dialnorm = static_cast<uint8_t>(bits.GetBits(5));
  compre = static_cast<uint8_t>(bits.GetBit());
  if (compre) compr = static_cast<uint8_t>(bits.GetBits(8));
  if (acmod == 0) {
    dialnorm2 = static_cast<uint8_t>(bits.GetBits(5));
    compr2e = static_cast<uint8_t>(bits.GetBit());
    if (compr2e) compr2 = static_cast<uint8_t>(bits.GetBits(8));
  }
  if (strmtyp == 1) {
    chanmape = static_cast<uint8_t>(bits.GetBit());
    if (chanmape) chanmap = static_cast<uint16_t>(bits.GetBits(16));
  }
  if (bits.GetBit()) SkipMixingMetadata(bits, *this, Blocks());
  if (bits.GetBit()) bsmod = static_cast<uint8_t>(bits.GetBits(3));
  if (bits.IsOverrun()) return SetNeedsMoreData();
  return true;
}

bool AC3Hdr::ParseAc3(const uint8_t* data, uint32_t size) {
  SPL::BitstreamReader bits(false);
  bits.Init(data + 2, size - 2);
  crc1 = static_cast<uint16_t>(bits.GetBits(16));
  fscod = static_cast<uint8_t>(bits.GetBits(2));
  frmsizecod = static_cast<uint8_t>(bits.GetBits(6));
  bits.SkipBits(5);  // bsid, read above
  bsmod = static_cast<uint8_t>(bits.GetBits(3));
  acmod = static_cast<uint8_t>(bits.GetBits(3));
  if ((acmod & 1) && acmod != 1) cmixlev = static_cast<uint8_t>(bits.GetBits(2));
  if (acmod & 4) surmixlev = static_cast<uint8_t>(bits.GetBits(2));
  if (acmod == 2) dsurmod = static_cast<uint8_t>(bits.GetBits(2));
  lfeon = static_cast<uint8_t>(bits.GetBit());
  dialnorm = static_cast<uint8_t>(bits.GetBits(5));
  compre = static_cast<uint8_t>(bits.GetBit());
  if (compre) compr = static_cast<uint8_t>(bits.GetBits(8));
  langcode = static_cast<uint8_t>(bits.GetBit());
  if (langcode) langcod = static_cast<uint8_t>(bits.GetBits(8));
  if (bits.IsOverrun() || size < kAc3MinimumBytes) return SetNeedsMoreData();
  // Both codes index the frame size table: reserved values end the parse before it is read.
  if (fscod == 3 || frmsizecod > kLastFrameSizeCode) return SetInvalid();
  frameSize = static_cast<uint16_t>(2 * Ac3FrameWords(fscod, frmsizecod));
  return true;
}

bool AC3Hdr::Derive() {
  static constexpr uint16_t kRates[3] = {48000, 44100, 32000};
  static constexpr uint16_t kReducedRates[3] = {24000, 22050, 16000};
  if (fscod < 3) {
    sampleRate = kRates[fscod];
  } else if (IsEAC3() && fscod2 < 3) {
    sampleRate = kReducedRates[fscod2];
  } else {
    return SetInvalid();
  }
  const uint32_t blocks = Blocks();
  frameDuration = int64_t{kSamplesPerBlock} * blocks * 10000000 / sampleRate;
  const float framesPerSecond = static_cast<float>(sampleRate) / static_cast<float>(kSamplesPerBlock * blocks);
  bitRate = static_cast<uint32_t>(framesPerSecond * static_cast<float>(frameSize) * 8.0f);
  channelCount = static_cast<uint8_t>(kChannelsOfAcmod[acmod] + lfeon);
  return SetValid();
}

bool HeadersMatch(const AC3Hdr& stored, const AC3Hdr& fresh) {
  return stored.IsValid() && fresh.IsValid() && stored.sampleRate == fresh.sampleRate &&
         stored.bigEndian == fresh.bigEndian;
}

}  // namespace SPL_AC3
