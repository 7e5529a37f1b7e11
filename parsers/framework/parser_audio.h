// The base of the audio parsers: frames are emitted on the parser's own continuous clock,
// encrypted whole when the stream is encrypted, and handed over in batches so that the
// mark-based times of each frame can use the next frame's start.
#pragma once

#include "parsers/framework/encrypted_parser.h"
#include "parsers/framework/frame_clock.h"
#include "parsers/framework/parser_base.h"

// Writes the plain bytes of a frame that is not one byte range of the input (say, a payload
// at a bit position) straight into its sample.
class IAudioFrameWriter {
 public:
  virtual ~IAudioFrameWriter() = default;
  virtual void Write(uint8_t* block, uint32_t size) const = 0;
};

class CMP4StreamParserAudio : public CMP4StreamParserBase, public CEncryptedParser {
 public:
  using CFrameSequenceAudio = ::CFrameSequenceAudio;

  // Frames queued before a batch is handed over: all but the newest of them go.
  static constexpr uint32_t kBatchFrames = 25;
  // The settings view's time mode (the byte after the fragmented flag) in which frames are
  // timed by the parser clock alone.
  static constexpr uint8_t kContinuousTimeMode = 2;

  explicit CMP4StreamParserAudio(CParserCallBack* owner) : CMP4StreamParserBase(owner), frames(owner) {}
  // Every frame is emitted through the applier when the stream has one.
  CEncryptedParser* EncryptionRecords() override { return this; }
  // Hands the queued frames over, timed end to end, then drops the input.
  int32_t Reset() override;
  // Only the final call does something here: it hands the queued frames over.
  int32_t Parse(bool final) override;
  // Bytes of one sample frame for PCM codecs; 0 for compressed audio.
  virtual uint32_t GetStreamConstant() { return 0; }

 protected:
  // The largest known start and stop among the marks in [at - slack, at + size), counting
  // the values start and stop already hold. -28 for no data.
  int32_t GetTimeRange(const uint8_t* at, uint32_t size, int32_t slack, int64_t& start, int64_t& stop);
  // Emits one frame lasting `frame` at the parser clock. -28 for no data or a frame shorter
  // than half a 100-ns unit, -29 when the sample cannot be built, or the applier's failure as
  // a negative status; then nothing is emitted or recorded.
  int32_t EmitFrame(const uint8_t* data, uint32_t size, int64_t start, int64_t stop, ClockStep frame);
  // As EmitFrame for a frame of size bytes that writer puts into the sample; the applier
  // then encrypts them where they lie.
  int32_t EmitWrittenFrame(const IAudioFrameWriter& writer, uint32_t size, int64_t start, int64_t stop,
                           ClockStep frame);

  CFrameClock clock;  // at the end of the last emitted frame
  CFrameSequenceAudio frames;

 private:
  // The steps both emitters share. fillSample(applier, block) puts the frame's final bytes
  // into the allocated block of size bytes and returns a status.
  template <typename FillSample>
  int32_t EmitSample(uint32_t size, int64_t start, int64_t stop, ClockStep frame, FillSample&& fillSample);
  // Has the applier encrypt the frame's size bytes in its sample block.
  int32_t EncryptFrame(IDrmEncryptionApplier& applier, uint8_t* block, uint32_t size);
  bool UsesContinuousTime();
};
