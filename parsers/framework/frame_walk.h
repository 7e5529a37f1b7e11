// The walk of the framed audio formats (ADTS, LOAS, AC-3, MPEG audio): cuts the input at
// sync words into frames whose header gives their length, and counts a frame only when the
// next one starts right after it. The format supplies the header parse and the frame length.
#pragma once

#include <cstdint>

#include "parsers/framework/shifted_buffer.h"
#include "spl/header_base.h"
#include "spl/sync_scanner_base.h"

// Where a frame starts: its state and, when valid, its whole length.
struct FrameStart {
  SPL::HeaderState state;
  uint32_t length;
};

class IFrameWalkFormat {
 public:
  virtual ~IFrameWalkFormat() = default;
  // The frame at p, of which size bytes are readable.
  virtual FrameStart FrameAt(const uint8_t* p, uint32_t size) = 0;
  // Bytes needed after a frame to tell whether the next frame starts there.
  virtual uint32_t SuccessorBytes() const = 0;
  // Whether the frame at p is followed by another at q (SuccessorBytes() readable).
  virtual bool SuccessorValid(const uint8_t* p, const uint8_t* q) = 0;
  // Hands on the complete frame [p, p + length).
  virtual void TakeFrame(const uint8_t* p, uint32_t length) = 0;
  // The last frame of the stream, cut at the end of the input: only size of its length bytes
  // are there at p.
  virtual void TakeCutFrame(const uint8_t* p, uint32_t size, uint32_t length) = 0;
};

// Takes every frame the input holds. The read pointer always ends on the next candidate
// sync (or the last bytes that may begin one): everything before it is consumed. A final
// call takes the last frame without a successor and leaves nothing.
class CFrameWalk {
 public:
  void Walk(mux_mp4_CShiftedBuffer& input, SPL::BaseParserSimple& scanner, IFrameWalkFormat& format, bool final);

 private:
  // The frame at the read pointer was found as the valid successor of the last one taken:
  // it is taken even when the header after it is damaged.
  bool chained_ = false;
};

// The same walk with no state kept between calls (a frame taken at the end of one call does
// not vouch for the next one).
void WalkFrames(mux_mp4_CShiftedBuffer& input, SPL::BaseParserSimple& scanner, IFrameWalkFormat& format, bool final);
