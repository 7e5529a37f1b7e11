// RIFF/WAVE: the header of a WAV file (little-endian fields), its scanner and its stream
// detector. The header reaches through the "data" chunk header: the samples follow it.
#pragma once

#include <cstdint>

#include "spl/header_base.h"
#include "spl/pcm/tag_scanner.h"
#include "spl/stream_detector_base.h"

namespace SPL_Wave {

class WaveHdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint16_t kFormatPcm = 1;
  static constexpr uint16_t kFormatExtensible = 0xFFFE;
  // Headers that reach further are refused: a stream is recognised within its first bytes.
  static constexpr uint64_t kMaxHeaderBytes = 262144;

  // Reads [data, data + size): the RIFF and fmt chunk headers, then the chunks up to "data".
  // Needs more data while the fmt chunk or a chunk header is incomplete. Valid only for
  // integer PCM (format tag 1, or extensible with the PCM sub-format) of 16 or 24 bits with
  // a rate and channels.
  bool Parse(const uint8_t* data, uint32_t size);
  void Reset() override;
  // The structure is RIFF/WAVE, but the samples are no integer PCM of 16 or 24 bits (float,
  // A-law, compressed, 8 or 32 bits): the header is then invalid.
  bool UnsupportedFormat() const { return unsupportedFormat; }
  // The format tag, or for an extensible fmt chunk the tag its sub-format stands for.
  uint32_t FormatCode() const { return formatCode; }
  // Bytes of one sample frame: one sample of every channel.
  uint32_t BytesPerFrame() const { return SPL_PCM::BytesPerSample(bitsPerSample) * channels; }

  uint32_t headerLength = 40;  // bytes before the first sample
  uint32_t riffLength = 0;     // the RIFF chunk size minus 8
  uint32_t formatTag = 0;
  uint32_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t bitsPerSample = 0;  // rounded up to whole bytes (20 → 24)
  uint32_t avgBytesPerSecond = 0;
  uint32_t extensionLength = 0;  // cbSize of the fmt chunk, 0 without one
  uint64_t dataSize = 0;         // bytes of samples; 0 when the file leaves it open

 private:
  SPL::HeaderState ReadFormat(const uint8_t* fmt, uint32_t fmtSize);
  bool unsupportedFormat = false;
  uint32_t formatCode = 0;
};

class WaveParser : public SPL_PCM::TagScanner {
 public:
  WaveParser() : TagScanner("RIFF") {}
};

class WaveStreamDetector : public SPL::BaseStreamDetector {
 public:
  // Finds the first valid header at any position, keeps a copy of the data from there and
  // sets the result to 1.
  bool Detect(const uint8_t* data, uint32_t size);

  WaveHdr header;
  SPL_PCM::HeaderSearch search;
  // When no valid header was found: whether a RIFF/WAVE header of samples that are not
  // integer PCM was, and the format tag of the first such header.
  bool unsupportedFormat = false;
  uint32_t unsupportedTag = 0;
};

}  // namespace SPL_Wave
