#include "parsers/framework/frame_walk.h"

#include <algorithm>

namespace {

// Bytes without a frame after a frame that may be the stream's last (a tag, junk).
constexpr uint32_t kMaxTrailingJunk = 65536;

// Whether a sync in [from, from + size) starts a frame that ends inside it.
bool CompleteFrameWithin(SPL::BaseParserSimple& scanner, IFrameWalkFormat& format, const uint8_t* from,
                         uint32_t size) {
  scanner.SetData(from, size);
  while (const uint8_t* q = scanner.FindNextSync()) {
    const uint32_t rest = size - static_cast<uint32_t>(q - from);
    const FrameStart frame = format.FrameAt(q, rest);
    if (frame.state == SPL::HeaderState::kValid && frame.length <= rest) return true;
  }
  return false;
}

}  // namespace

void CFrameWalk::Walk(mux_mp4_CShiftedBuffer& input, SPL::BaseParserSimple& scanner, IFrameWalkFormat& format,
                      bool final) {
  for (;;) {
    const uint8_t* window = input.GetReadPointer();
    const uint32_t size = input.GetSize();
    scanner.SetData(window, size);
    const uint8_t* sync = scanner.FindNextSync();
    if (!sync) {
      // Only the first bytes of a sync word can matter in what is left.
      const uint32_t keep = final ? 0 : std::min(size, scanner.SyncLength() - 1);
      input.ConsumeFront(size - keep);
      return;
    }
    if (sync != window) chained_ = false;
    input.ConsumeFront(static_cast<uint32_t>(sync - window));
    const uint8_t* p = input.GetReadPointer();
    const uint32_t remaining = input.GetSize();
    const FrameStart frame = format.FrameAt(p, remaining);
    if (frame.state == SPL::HeaderState::kInvalid) {
      chained_ = false;
      input.ConsumeFront(1);
      continue;
    }
    if (frame.state == SPL::HeaderState::kNeedsMoreData || remaining < frame.length) {
      if (!final) return;
      // The stream's last frame, unless the sync was false and real frames follow it.
      if (frame.state == SPL::HeaderState::kValid && !chained_ &&
          CompleteFrameWithin(scanner, format, p + 1, remaining - 1)) {
        input.ConsumeFront(1);
        continue;
      }
      if (frame.state == SPL::HeaderState::kValid) format.TakeCutFrame(p, remaining, frame.length);
      input.ConsumeFront(remaining);
      return;
    }
    bool successorValid = false;
    if (remaining - frame.length >= format.SuccessorBytes()) {
      // A frame counts when the next one starts right after it; when it was itself such a
      // successor and a sync word follows it (the next header is damaged, not this frame's
      // length); or when it is the stream's last, followed by a tag or junk: no frame
      // follows it then.
      successorValid = format.SuccessorValid(p, p + frame.length);
      const bool damagedSuccessor = chained_ && scanner.IsSync(p + frame.length);
      if (!successorValid && !damagedSuccessor) {
        const uint32_t rest = remaining - frame.length;
        // Past kMaxTrailingJunk of junk the frame is no longer taken for the last one: the
        // input held for it stays bounded.
        if (rest > kMaxTrailingJunk || CompleteFrameWithin(scanner, format, p + frame.length, rest)) {
          input.ConsumeFront(1);
          continue;
        }
        if (!final) return;
      }
    } else if (!final) {
      return;  // the next header decides
    }
    format.TakeFrame(p, frame.length);
    input.ConsumeFront(frame.length);
    chained_ = successorValid;
  }
}

void WalkFrames(mux_mp4_CShiftedBuffer& input, SPL::BaseParserSimple& scanner, IFrameWalkFormat& format, bool final) {
  CFrameWalk().Walk(input, scanner, format, final);
}
