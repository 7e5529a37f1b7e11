/*
 * Unpacks the 32-bit frame header into its codes and derives rates, frame size and duration from
 * them through tables. Parse refuses reserved codes, then calls ComputeFrameSize, which has to run
 * before SamplesPerFrame because that one reads sampleRate. HeadersDiffer compares two parsed
 * headers for a caller that follows a stream.
 */
#include "spl/mpeg_audio/mpeg_audio_header.h"

#include "spl/sync_scanners.h"

namespace SPL_AES {

namespace {

constexpr uint32_t kReservedVersion = 1;
constexpr uint32_t kReservedLayer = 0;
constexpr uint32_t kLayerI = 3;
constexpr uint32_t kLayerIII = 1;
constexpr uint32_t kMpeg1 = 3;

// kbit/s by bit-rate index; index 0 (free format) and 15 give 0.
constexpr uint16_t kMpeg1Kbps[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // layer III
};
constexpr uint16_t kLowRateKbps[2][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},  // layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},       // layers II, III
};
// Rows follow versionCode, columns samplingIndex; the zero row of the reserved version makes
// ComputeFrameSize return before it divides.
constexpr int32_t kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

}  // namespace

void AESHdr::ComputeFrameSize() {
  sampleRate = kRates[versionCode & 3][samplingIndex < 3 ? samplingIndex : 0];
  const uint32_t layerRow = 3 - (layerCode & 3);  // 0 for layer I; 3 for the reserved code
  uint32_t kbps = 0;
  if (versionCode == kMpeg1 && layerRow < 3) kbps = kMpeg1Kbps[layerRow][bitRateIndex & 15];
  if (versionCode != kMpeg1 && layerRow < 3) kbps = kLowRateKbps[layerRow == 0 ? 0 : 1][bitRateIndex & 15];
  bitRate = kbps * 1000;
  frameSize = 0;
  if (sampleRate == 0) return;
  const int32_t rate = static_cast<int32_t>(bitRate);
  if (layerCode == kLayerI) {
    int32_t s = 12 * rate / sampleRate;
    if (s != 0 && paddingBit) ++s;
    frameSize = 4 * s;
  } else {
    int32_t s = 144 * rate / sampleRate;
    // Halved before the padding byte is added: 64 kbit/s at 22050 Hz gives 417, then 208, or 209
    // with padding.
    if (layerCode == kLayerIII && versionCode != kMpeg1) s >>= 1;
    if (s != 0 && paddingBit) ++s;
    frameSize = s;
  }
}

uint32_t AESHdr::SamplesPerFrame() const {
  if (layerCode == kLayerI) return 384;
  if (layerCode == kLayerIII && sampleRate <= 24000) return 576;
  return 1152;
}

bool AESHdr::Parse(const uint8_t* data, int32_t size) {
  Reset();
  if (data == nullptr || size < static_cast<int32_t>(kHeaderBytes)) return SetNeedsMoreData();
  if (!IsFrameSync(data)) return SetInvalid();
  const uint32_t word = uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3];
  versionCode = (word >> 19) & 3;
  layerCode = (word >> 17) & 3;
  protectionBit = (word >> 16) & 1;
  if (versionCode == kReservedVersion || layerCode == kReservedLayer) return SetInvalid();
  bitRateIndex = (word >> 12) & 15;
  samplingIndex = (word >> 10) & 3;
  if (samplingIndex == 3) return SetInvalid();
  paddingBit = (word >> 9) & 1;
  mode = (word >> 6) & 3;
  modeExtension = (word >> 4) & 3;
  copyright = (word >> 3) & 1;
  original = (word >> 2) & 1;
  emphasis = word & 3;
  ComputeFrameSize();
  // Bit-rate indexes 0 and 15 end here: without a rate there is no frame size by which a caller
  // could step on.
  if (bitRate == 0 || frameSize == 0) return SetInvalid();
  // The product needs 64 bits, as 1152 * 10000000 exceeds 32; at 44100 Hz the result is 261224.
  frameDuration = int64_t{SamplesPerFrame()} * 10000000 / sampleRate;
  return SetValid();
}

bool HeadersDiffer(const AESHdr& a, const AESHdr& b) {
  // Bit rate, sample rate, padding and mode are not compared, so frames of a variable bit rate
  // stream still agree.
  return !a.IsValid() || !b.IsValid() || a.copyright != b.copyright || a.original != b.original ||
         a.layerCode != b.layerCode || a.versionCode != b.versionCode;
}

}  // namespace SPL_AES
