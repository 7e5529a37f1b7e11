// The AAC parser: one sample per access unit, from ADTS frames (the raw data after each
// header), from LOAS/LATM AudioSyncStream frames (each subframe's payload), or from raw
// access units pushed one per call.
#pragma once

#include <cstdint>
#include <memory>

#include "parsers/framework/frame_walk.h"
#include "parsers/framework/parser_audio.h"
#include "spl/aac/aac_scanners.h"
#include "spl/aac/loas_header.h"
#include "spl/header_base.h"

// Duration (100 ns) of one access unit of 1024 samples, or 960 with shortFrames, at rate Hz:
// the division by the rate is done first, as for ADTS headers. 0 for rate 0.
int64_t AacAccessUnitDuration(uint32_t rate, bool shortFrames);
// The same access unit as an exact step of the parser clock: its samples at rate Hz.
ClockStep AacAccessUnitStep(uint32_t rate, bool shortFrames);

class CMP4StreamParserAAC : public CMP4StreamParserAudio, private IFrameWalkFormat {
 public:
  // Input modes (the stream's variant): 0 is decided by the first push.
  static constexpr uint32_t kModeUnknown = 0;
  static constexpr uint32_t kModeAdts = 1;
  static constexpr uint32_t kModeRaw = 2;  // and every other value not listed here
  static constexpr uint32_t kModeLoas = 0x6C6F6173;  // 'loas'

  // sampleRate (Hz) times raw access units that come without both times; 0 when unknown.
  CMP4StreamParserAAC(CParserCallBack* owner, uint32_t inputMode, uint32_t sampleRate);

  // Raw mode: the pushed bytes are one access unit. Otherwise they are queued and cut. -27
  // once a LOAS frame with a configuration this parser does not carry was dropped, -28 for a
  // raw access unit without data or without a duration, -29 when memory runs out.
  int32_t PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop, uint32_t extra) override;
  int32_t Parse(bool final) override;

  uint32_t InputMode() const { return inputMode; }
  uint32_t BufferedBytes() const { return input.GetSize(); }
  // The unsupported field of the last LOAS frame dropped for its configuration, or null.
  const char* UnsupportedLoasField() const { return unsupportedLoasField; }

 private:
  bool IsFramed() const;
  // Keeps the first failure of a walk for Parse to return.
  void KeepStatus(int32_t status);
  SPL::BaseParserSimple& Scanner();
  // The frame walk's view of ADTS and LOAS.
  FrameStart FrameAt(const uint8_t* p, uint32_t size) override;
  uint32_t SuccessorBytes() const override;
  bool SuccessorValid(const uint8_t* p, const uint8_t* q) override;
  void TakeFrame(const uint8_t* p, uint32_t length) override;
  // A cut last frame is dropped, with a warning.
  void TakeCutFrame(const uint8_t* p, uint32_t size, uint32_t length) override;

  static FrameStart AdtsFrameAt(const uint8_t* p, uint32_t size);
  static bool AdtsSuccessorValid(const uint8_t* p, const uint8_t* q);
  // Emits the raw data after the header of the frame [p, p + size).
  void EmitAdtsFrame(const uint8_t* p, uint32_t size);

  FrameStart LoasFrameAt(const uint8_t* p, uint32_t size);
  // 3 + audioMuxLengthBytes of the sync header at p (3 bytes readable), or 0 when there is
  // no frame there.
  static uint32_t LoasFrameLength(const uint8_t* p);
  // Parses the frame and emits one sample per subframe, each payload's bits aligned as they
  // are copied into its sample.
  void EmitLoasFrame(const uint8_t* p, uint32_t length);

  int32_t PushRawAccessUnit(const uint8_t* data, uint32_t size, int64_t start, int64_t stop);

  uint32_t inputMode;
  const uint32_t sampleRate;
  SPL_AAC::AACParser adtsScanner;
  SPL_AAC::LOASParser loasScanner;
  CFrameWalk walk;
  // About 200 KB and kept across frames (useSameStreamMux): on the heap, made on first use.
  std::unique_ptr<SPL_AAC::LOASAudioSyncStreamHdr> loasHeader;
  const char* unsupportedLoasField = nullptr;
  int32_t walkStatus = 0;
};
