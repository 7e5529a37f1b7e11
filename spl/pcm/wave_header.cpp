#include "spl/pcm/wave_header.h"

#include <cstring>

namespace SPL_Wave {

namespace {

using SPL_PCM::ReadLe16;
using SPL_PCM::ReadLe32;

// KSDATAFORMAT_SUBTYPE_PCM as it lies in the file.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint32_t kFmtStart = 20;         // the fmt chunk's payload
constexpr uint32_t kFixedHeaderBytes = 36;  // through bits per sample
constexpr uint32_t kChunkHeaderBytes = 8;

// Whether the bytes present at offset agree with the tag, so that other data is refused as
// soon as its first bytes are there.
bool TagAgrees(const uint8_t* data, uint32_t size, uint32_t offset, const char* tag) {
  if (size <= offset) return true;
  const uint32_t n = size - offset < SPL_PCM::kTagBytes ? size - offset : SPL_PCM::kTagBytes;
  return std::memcmp(data + offset, tag, n) == 0;
}

}  // namespace

void WaveHdr::Reset() {
  *this = WaveHdr();
}

SPL::HeaderState WaveHdr::ReadFormat(const uint8_t* fmt, uint32_t fmtSize) {
  formatTag = ReadLe16(fmt);
  channels = ReadLe16(fmt + 2);
  sampleRate = ReadLe32(fmt + 4);
  avgBytesPerSecond = ReadLe32(fmt + 8);
  bitsPerSample = (ReadLe16(fmt + 14) + 7u) / 8u * 8u;
  if (fmtSize >= 18) extensionLength = ReadLe16(fmt + 16);
  formatCode = formatTag;
  if (formatTag == kFormatExtensible && fmtSize >= 40) formatCode = ReadLe16(fmt + 24);
  if (channels == 0 || sampleRate == 0 || bitsPerSample == 0) return SPL::HeaderState::kInvalid;
  const bool extensiblePcm = formatTag == kFormatExtensible && formatCode == kFormatPcm && extensionLength >= 22 &&
                             std::memcmp(fmt + 24, kPcmSubFormat, sizeof kPcmSubFormat) == 0;
  if ((formatTag != kFormatPcm && !extensiblePcm) || (bitsPerSample != 16 && bitsPerSample != 24)) {
    unsupportedFormat = true;
    return SPL::HeaderState::kInvalid;
  }
  return SPL::HeaderState::kValid;
}

bool WaveHdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (!data) return SetInvalid();
  if (!TagAgrees(data, size, 0, "RIFF") || !TagAgrees(data, size, 8, "WAVE") || !TagAgrees(data, size, 12, "fmt ")) {
    return SetInvalid();
  }
  if (size < kFixedHeaderBytes) return SetNeedsMoreData();
  const uint32_t riffSize = ReadLe32(data + 4);
  riffLength = riffSize >= 8 ? riffSize - 8 : 0;
  // Positions are 64-bit: chunk sizes near 2^32 must not wrap.
  const uint64_t fmtSize = ReadLe32(data + 16);
  if (fmtSize < 16) return SetInvalid();
  const uint64_t fmtEnd = kFmtStart + fmtSize;
  if (fmtEnd > kMaxHeaderBytes) return SetInvalid();
  if (size < fmtEnd) return SetNeedsMoreData();
  if (ReadFormat(data + kFmtStart, static_cast<uint32_t>(fmtSize)) != SPL::HeaderState::kValid) return SetInvalid();

  // The chunks after fmt (LIST, JUNK, fact, ...) up to "data", each padded to an even size.
  uint64_t p = fmtEnd + (fmtSize & 1);
  for (;;) {
    if (p + kChunkHeaderBytes > kMaxHeaderBytes) return SetInvalid();
    if (size < p + kChunkHeaderBytes) return SetNeedsMoreData();
    const uint8_t* chunk = data + p;
    const uint64_t chunkSize = ReadLe32(chunk + 4);
    if (std::memcmp(chunk, "data", SPL_PCM::kTagBytes) == 0) {
      headerLength = static_cast<uint32_t>(p + kChunkHeaderBytes);
      // Streamed files leave the size open (0 or all ones): the samples run to the end.
      dataSize = chunkSize == 0xFFFFFFFFu ? 0 : chunkSize;
      return SetValid();
    }
    p += kChunkHeaderBytes + chunkSize + (chunkSize & 1);
  }
}

bool WaveStreamDetector::Detect(const uint8_t* data, uint32_t size) {
  Reset();
  unsupportedFormat = false;
  unsupportedTag = 0;
  search = SPL_PCM::HeaderSearch();
  if (!data) return false;
  WaveParser scanner;
  search = SPL_PCM::FindHeader(scanner, header, data, size, [&](const WaveHdr& tried) {
    if (tried.UnsupportedFormat() && !unsupportedFormat) {
      unsupportedFormat = true;
      unsupportedTag = tried.FormatCode();
    }
  });
  if (!search.found) return false;
  unsupportedFormat = false;
  SetData(data + search.offset, size - search.offset);
  SetResult(1);
  return true;
}

}  // namespace SPL_Wave
