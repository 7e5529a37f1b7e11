#include "parsers/framework/frame_walk.h"

#include <algorithm>

namespace {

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

void WalkFrames(mux_mp4_CShiftedBuffer& input, SPL::BaseParserSimple& scanner, IFrameWalkFormat& format, bool final) {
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
    input.ConsumeFront(static_cast<uint32_t>(sync - window));
    const uint8_t* p = input.GetReadPointer();
    const uint32_t remaining = input.GetSize();
    const FrameStart frame = format.FrameAt(p, remaining);
    if (frame.state == SPL::HeaderState::kInvalid) {
      input.ConsumeFront(1);
      continue;
    }
    if (frame.state == SPL::HeaderState::kNeedsMoreData || remaining < frame.length) {
      if (!final) return;
      // The stream's last frame, unless the sync was false and real frames follow it.
      if (frame.state == SPL::HeaderState::kValid && CompleteFrameWithin(scanner, format, p + 1, remaining - 1)) {
        input.ConsumeFront(1);
        continue;
      }
      if (frame.state == SPL::HeaderState::kValid) format.TakeCutFrame(p, remaining, frame.length);
      input.ConsumeFront(remaining);
      return;
    }
    if (remaining - frame.length >= format.SuccessorBytes()) {
      // A frame counts only when the next one starts right after it, or when it is the
      // stream's last, followed by a tag or junk: no frame follows it then.
      if (!format.SuccessorValid(p, p + frame.length)) {
        const uint32_t rest = remaining - frame.length;
        if (CompleteFrameWithin(scanner, format, p + frame.length, rest)) {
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
  }
}
