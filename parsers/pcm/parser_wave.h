// The parser of "twos" (big-endian) and "sowt" (little-endian) PCM: the stream may begin with
// a RIFF/WAVE header; each sample holds one video frame's audio (PcmFrameCutter) and is
// handed straight to the owner on the parser's own clock, without marks or encryption. In
// the PCM frame mode little-endian samples come out big-endian.
#pragma once

#include <cstdint>

#include "mp4mux.h"
#include "parsers/framework/parser_audio.h"
#include "parsers/pcm/pcm_frame_cutter.h"
#include "spl/pcm/wave_header.h"

class CMP4StreamParserWave : public CMP4StreamParserAudio {
 public:
  // The description (may be null) gives rate, channels and bits when the stream has no
  // header of its own.
  CMP4StreamParserWave(CParserCallBack* owner, const mp4_stream_info* description);
  // Its frames go to the buffer without the encryption applier: encrypted output refuses it.
  CEncryptedParser* EncryptionRecords() override { return nullptr; }

  void Accept(IVisitor& visitor) override { visitor.VisitWaveParser(*this); }
  void SetByteOrder(bool bigEndian) { byteOrder = bigEndian ? kBigEndian : kLittleEndian; }
  void SetFrameDuration(int64_t duration) { cutter.SetVideoFrameDuration(duration); }
  int64_t GetFrameDuration() const { return cutter.VideoFrameDuration(); }
  // The video frame duration the owner passes (0xFFFFFFFF while there is no video) is taken
  // while the visitor has not given one.
  int32_t PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop, uint32_t extra) override;
  // -120 without a byte order, or without a header and a description of rate, channels and
  // bits; -29 when a sample cannot be allocated.
  int32_t Parse(bool final) override;
  int32_t Reset() override;
  uint32_t GetStreamConstant() override { return Layout().bytesPerFrame; }

 private:
  static constexpr uint32_t kBigEndian = 1, kLittleEndian = 0, kOrderUnset = 2;

  PcmLayout Layout() const;
  uint32_t BytesPerSample() const;
  // Waits for, reads and drops a RIFF/WAVE header at the start of the stream. False while
  // the header may still come.
  bool TakeHeader(bool final);
  // The bytes of the input that are samples; what follows the data chunk is dropped.
  uint32_t SampleBytes();
  int32_t EmitWaveFrame(const uint8_t* data, uint32_t size, int64_t duration);

  SPL_Wave::WaveHdr header;
  PcmFrameCutter cutter;
  uint64_t clockTime = 0;  // 100 ns, the start of the next sample
  uint32_t descRate = 0, descBits = 0, descChannels = 0;
  bool expectHeader = true;
  uint64_t samplesLeft = 0;  // bytes of the data chunk not yet seen; 0: to the end
  uint32_t byteOrder = kOrderUnset;
};
