#include "parsers/dts/parser.h"

#include "parsers/framework/media_time.h"

namespace {

// Bytes of an extension substream header from its sync up to its size fields.
constexpr uint32_t kSubstreamSizeBytes = 9;

// Whether the substream header at p (sync checked) runs past the size bytes given.
bool SubstreamHeaderCut(const uint8_t* p, uint32_t size) {
  if (size < kSubstreamSizeBytes) return true;
  const bool longSizes = (p[5] & 0x20) != 0;
  // The header size follows the index and the size type: 8 or 12 bits from bit 43.
  const uint32_t bits = (uint32_t{p[5]} << 24) | (uint32_t{p[6]} << 16) | (uint32_t{p[7]} << 8) | p[8];
  const uint32_t headerSize = (longSizes ? (bits >> 17) & 0xFFF : (bits >> 21) & 0xFF) + 1;
  return headerSize > size;
}

// Whether a sync at p starts a core or a substream whose header needs more than size bytes.
bool SyncNeedsMoreBytes(const uint8_t* p, uint32_t size) {
  if (SPL_DTS::IsDTSHDSync(p)) return SubstreamHeaderCut(p, size);
  if (!SPL_DTS::IsDTSCoreSync(p, size)) return SPL_DTS::StartsLike14BitSync(p, size);
  SPL_DTS::DTSHdr core;
  return !core.Parse(p, SPL_DTS::ReadableSize(size)) && core.NeedsMoreData();
}

}  // namespace

int32_t CMP4StreamParserDTSHD::Parse(bool final) {
  WalkFrames(input, scanner, *this, final);
  return CMP4StreamParserAudio::Parse(final);
}

FrameStart CMP4StreamParserDTSHD::FrameAt(const uint8_t* p, uint32_t size) {
  SPL_DTS::DTSHDFrame frame;
  if (frame.Parse(p, SPL_DTS::ReadableSize(size)) || frame.incomplete) {
    return FrameStart{SPL::HeaderState::kValid, frame.GetFrameSize()};
  }
  if (frame.stopped) {
    // Parts followed by bytes that are neither core nor substream: a cut header waits for
    // its bytes, anything else ends the frame.
    const uint32_t parts = frame.GetFrameSize();
    const uint32_t after = size - parts;
    if (after >= SPL_DTS::DTSParser::kSyncBytes && SyncNeedsMoreBytes(p + parts, after)) {
      return FrameStart{SPL::HeaderState::kNeedsMoreData, 0};
    }
    return FrameStart{SPL::HeaderState::kValid, parts};
  }
  return FrameStart{SyncNeedsMoreBytes(p, size) ? SPL::HeaderState::kNeedsMoreData : SPL::HeaderState::kInvalid, 0};
}

bool CMP4StreamParserDTSHD::ParseFrame(const uint8_t* p, uint32_t size, SPL_DTS::DTSHDFrame& frame) {
  if (!frame.Parse(p, SPL_DTS::ReadableSize(size))) return false;
  for (uint32_t index = 0; index < SPL_DTS::DTSHDFrame::kSubstreamSlots; ++index) {
    SPL_DTS::DTSHDSubStreamHeader& substream = frame.substreams[index];
    if (!substream.IsValid()) continue;
    SubstreamTiming& timing = timings[index];
    if (substream.staticFieldsPresent) {
      timing.referenceClock = substream.referenceClock;
      timing.frameDurationCode = substream.frameDurationCode;
    } else if (timing.referenceClock == 0) {
      return false;
    } else {
      substream.referenceClock = timing.referenceClock;
      substream.frameDurationCode = timing.frameDurationCode;
    }
  }
  return true;
}

void CMP4StreamParserDTSHD::Emit(const uint8_t* p, uint32_t length, const SPL_DTS::DTSHDFrame& frame) {
  ClockStep step;
  if (frame.core.IsValid()) {
    step = ClockStep{32 * (int64_t{frame.core.NBLKS} + 1), frame.core.sampleRate};
  } else {
    const SPL_DTS::DTSHDSubStreamHeader& substream = frame.GetFirstValidSubStream();
    step = ClockStep{512 * (int64_t{substream.frameDurationCode} + 1), substream.referenceClock};
  }
  int64_t start = kMissingTime;
  int64_t stop = kMissingTime;
  GetTimeRange(p, length, 0, start, stop);
  EmitFrame(p, length, start, stop, step);
}

void CMP4StreamParserDTSHD::TakeFrame(const uint8_t* p, uint32_t length) {
  // Frames whose substreams have no timing yet are passed over.
  SPL_DTS::DTSHDFrame frame;
  if (ParseFrame(p, length, frame)) Emit(p, length, frame);
}

void CMP4StreamParserDTSHD::TakeCutFrame(const uint8_t* p, uint32_t size, uint32_t) {
  SPL_DTS::DTSHDFrame cut;
  cut.Parse(p, SPL_DTS::ReadableSize(size));
  uint64_t whole = 0;
  if (cut.core.IsValid()) {
    if (cut.core.GetFrameBytes() > size) return;
    whole = cut.core.GetFrameBytes();
  }
  for (const SPL_DTS::DTSHDSubStreamHeader& substream : cut.substreams) {
    if (!substream.IsValid()) continue;
    if (whole + substream.substreamSize > size) break;
    whole += substream.substreamSize;
  }
  if (whole != 0) TakeFrame(p, static_cast<uint32_t>(whole));
}
