// The DTS parsers: one sample per DTS core frame ("dtsc"), or per DTS-HD frame, a core
// frame with the extension substreams that follow it or substreams alone ("dtsh", "dtsl",
// "dtse"). Frames are stored as they come, 14-bit packed ones too.
#pragma once

#include <cstdint>

#include "parsers/framework/frame_walk.h"
#include "parsers/framework/parser_audio.h"
#include "spl/dts/dts_scanners.h"
#include "spl/dts/dtshd_frame.h"

class CMP4StreamParserDTS : public CMP4StreamParserAudio, private IFrameWalkFormat {
 public:
  explicit CMP4StreamParserDTS(CParserCallBack* owner) : CMP4StreamParserAudio(owner) {}
  int32_t Parse(bool final) override { return ParseFrames(final); }
  // Cuts every frame the input holds; a final call also takes the last one.
  int32_t ParseFrames(bool final);
  uint32_t BufferedBytes() const { return input.GetSize(); }

 private:
  FrameStart FrameAt(const uint8_t* p, uint32_t size) override;
  // A core header in either packing.
  uint32_t SuccessorBytes() const override { return 18; }
  // A frame's own header decides its end: whatever follows, the walk goes on at the next
  // sync, so a damaged successor costs only itself.
  bool SuccessorValid(const uint8_t*, const uint8_t*) override { return true; }
  void TakeFrame(const uint8_t* p, uint32_t length) override;
  // The last frame of the stream is kept with the bytes that are there.
  void TakeCutFrame(const uint8_t* p, uint32_t size, uint32_t length) override;

  SPL_DTS::DTSParser scanner;
};

class CMP4StreamParserDTSHD : public CMP4StreamParserAudio, private IFrameWalkFormat {
 public:
  explicit CMP4StreamParserDTSHD(CParserCallBack* owner) : CMP4StreamParserAudio(owner) {}
  int32_t Parse(bool final) override;
  uint32_t BufferedBytes() const { return input.GetSize(); }

 private:
  // A frame ends where the next frame's core or first substream starts. Bytes that are
  // neither after its parts end it too: the parts are a frame, and the walk goes on at the
  // next sync.
  FrameStart FrameAt(const uint8_t* p, uint32_t size) override;
  uint32_t SuccessorBytes() const override { return SPL_DTS::DTSParser::kSyncBytes; }
  // The frame parse has checked what follows.
  bool SuccessorValid(const uint8_t*, const uint8_t*) override { return true; }
  void TakeFrame(const uint8_t* p, uint32_t length) override;
  // Only the parts of the last frame that are whole.
  void TakeCutFrame(const uint8_t* p, uint32_t size, uint32_t length) override;

  // Parses the frame at p, completing substream headers without static fields from the last
  // one with them of the same index; false when a substream has no such header yet.
  bool ParseFrame(const uint8_t* p, uint32_t size, SPL_DTS::DTSHDFrame& frame);
  void Emit(const uint8_t* p, uint32_t length, const SPL_DTS::DTSHDFrame& frame);

  struct SubstreamTiming {
    uint16_t referenceClock = 0;  // 0 until a header with static fields was seen
    uint8_t frameDurationCode = 0;
  };
  SubstreamTiming timings[SPL_DTS::DTSHDFrame::kSubstreamSlots];
  SPL_DTS::DTSHDParser scanner;
};
