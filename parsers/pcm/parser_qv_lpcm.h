// The parser of "lpcm": big-endian samples of the library's own "LPCM" framing (the engine
// drops the framing header) or of a host's description. Each sample holds one video frame's
// audio (PcmFrameCutter); samples go through the audio frame emission, so they are timed by
// the frame sequence and encrypted when the stream is.
#pragma once

#include <cstdint>

#include "mp4mux.h"
#include "parsers/framework/parser_audio.h"
#include "parsers/pcm/pcm_frame_cutter.h"

class CMP4StreamParserQV_LPCM : public CMP4StreamParserAudio {
 public:
  // Without a description: 48 kHz, 2 channels, 16 bits.
  CMP4StreamParserQV_LPCM(CParserCallBack* owner, const mp4_stream_info* description);

  void Accept(IVisitor& visitor) override { visitor.VisitLpcmParser(*this); }
  void SetFrameDuration(int64_t duration) { cutter.SetVideoFrameDuration(duration); }
  int64_t GetFrameDuration() const { return cutter.VideoFrameDuration(); }
  // As the Wave parser: the owner's video frame duration is taken until the visitor gives one.
  int32_t PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop, uint32_t extra) override;
  // -120 for a description without rate, channels or bits; else the last emission's status.
  int32_t Parse(bool final) override;
  int32_t Reset() override;
  // The bytes of one sample frame in the PCM frame mode; else 0xFFFFFFFF.
  uint32_t GetStreamConstant() override;

 private:
  PcmFrameCutter cutter;
  PcmLayout layout{48000, 4};
};
