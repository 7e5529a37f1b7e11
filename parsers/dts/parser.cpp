/*
 * Cuts a DTS core stream with the frame walk, which learns frame lengths from FrameAt and hands
 * whole and cut frames back to one shared emit path. That path parses the header again, because
 * the walk passes on only position and sizes.
 */
#include "parsers/dts/parser.h"

#include "parsers/framework/media_time.h"

namespace {

FrameStart StartOf(const SPL::BaseHeaderSimple& header, uint32_t length) {
  if (header.IsValid()) return FrameStart{SPL::HeaderState::kValid, length};
  return FrameStart{header.NeedsMoreData() ? SPL::HeaderState::kNeedsMoreData : SPL::HeaderState::kInvalid, 0};
}

// The samples of a core frame at its rate.
ClockStep CoreFrameStep(const SPL_DTS::DTSHdr& core) { return ClockStep{32 * (int64_t{core.NBLKS} + 1), core.sampleRate}; }

}  // namespace

int32_t CMP4StreamParserDTS::ParseFrames(bool final) {
  WalkFrames(input, scanner, *this, final);
  return CMP4StreamParserAudio::Parse(final);
}

FrameStart CMP4StreamParserDTS::FrameAt(const uint8_t* p, uint32_t size) {
  SPL_DTS::DTSHdr header;
  header.Parse(p, SPL_DTS::ReadableSize(size));
  // The length is read before validity is known; StartOf discards it unless the header is valid.
  return StartOf(header, header.GetFrameBytes());
}

void CMP4StreamParserDTS::TakeFrame(const uint8_t* p, uint32_t length) { TakeCutFrame(p, length, length); }

void CMP4StreamParserDTS::TakeCutFrame(const uint8_t* p, uint32_t size, uint32_t) {
  SPL_DTS::DTSHdr header;
  // A cut frame too short for its header gives no sample, as nothing would time it.
  if (!header.Parse(p, SPL_DTS::ReadableSize(size))) return;
  int64_t start = kMissingTime;
  int64_t stop = kMissingTime;
  GetTimeRange(p, size, 0, start, stop);
  // NBLKS 15 gives a step of 32 * 16 = 512 samples.
  EmitFrame(p, size, start, stop, CoreFrameStep(header));
}
