// LOAS AudioSyncStream frames: every subframe's PayloadMux becomes one sample. The payload
// starts at any bit position, so its bytes are shifted into alignment as they are copied
// into the sample: one pass, and the input stays as it was pushed.
#include "parsers/aac/parser_loas.h"

#include <cstring>
#include <new>

#include "parsers/aac/parser.h"
#include "parsers/framework/media_time.h"

namespace {

uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

void StoreBigEndian64(uint8_t* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

uint8_t ShiftedByte(const uint8_t* from, uint32_t shift) {
  return static_cast<uint8_t>(from[0] << shift | from[1] >> (8 - shift));
}

// Copies to `to` the n bytes that start `shift` bits (1 to 7) into from; from[n] is read.
// Eight bytes a step; the last step overlaps the one before it instead of going byte-wise.
void CopyShiftedBits(const uint8_t* from, uint32_t shift, uint32_t n, uint8_t* to) {
  if (n < 8) {
    for (uint32_t i = 0; i < n; ++i) to[i] = ShiftedByte(from + i, shift);
    return;
  }
  const auto copyWord = [&](uint32_t i) {
    StoreBigEndian64(to + i, LoadBigEndian64(from + i) << shift | from[i + 8] >> (8 - shift));
  };
  for (uint32_t i = 0; i + 8 <= n; i += 8) copyWord(i);
  if (n % 8 != 0) copyWord(n - 8);
}

// One subframe's payload: its bytes from a bit position inside the frame.
class PayloadBits final : public IAudioFrameWriter {
 public:
  PayloadBits(const uint8_t* frame, uint32_t bitOffset) : first(frame + bitOffset / 8), shift(bitOffset % 8) {}
  void Write(uint8_t* block, uint32_t size) const override {
    if (shift == 0) {
      std::memcpy(block, first, size);
    } else {
      CopyShiftedBits(first, shift, size, block);
    }
  }

 private:
  const uint8_t* first;
  uint32_t shift;
};

}  // namespace

const char* UnsupportedLatmField(const SPL_AAC::AACLATMStreamMuxConfig& config) {
  if (config.numProgram != 0) return "numProgram";
  if (config.numLayer[0] != 0) return "numLayer";
  if (config.allStreamsSameTimeFraming != 1) return "allStreamsSameTimeFraming";
  if (config.frameLengthType[0] != 0) return "frameLengthType";
  return nullptr;
}

int64_t LatmAccessUnitDuration(const SPL_AAC::AACLATMStreamMuxConfig& config) {
  const SPL_AAC::AACAudioSpecificConfig& first = config.config[0];
  return AacAccessUnitDuration(first.samplingFrequency, first.frameLengthFlag != 0);
}

ClockStep LatmAccessUnitStep(const SPL_AAC::AACLATMStreamMuxConfig& config) {
  const SPL_AAC::AACAudioSpecificConfig& first = config.config[0];
  return AacAccessUnitStep(first.samplingFrequency, first.frameLengthFlag != 0);
}

uint32_t CMP4StreamParserAAC::LoasFrameLength(const uint8_t* p) {
  if (!SPL_AAC::IsLoasSync(p)) return 0;
  const uint32_t muxLength = (p[1] & 0x1Fu) << 8 | p[2];
  // An AudioMuxElement has at least its useSameStreamMux bit and a length byte.
  return muxLength < 2 ? 0 : SPL_AAC::LOASAudioSyncStreamHdr::kSyncHeaderBytes + muxLength;
}

FrameStart CMP4StreamParserAAC::LoasFrameAt(const uint8_t* p, uint32_t) {
  // The scanner reports a sync only with its three header bytes.
  const uint32_t length = LoasFrameLength(p);
  return FrameStart{length == 0 ? SPL::HeaderState::kInvalid : SPL::HeaderState::kValid, length};
}

void CMP4StreamParserAAC::EmitLoasFrame(const uint8_t* p, uint32_t length) {
  if (!loasHeader) {
    loasHeader.reset(new (std::nothrow) SPL_AAC::LOASAudioSyncStreamHdr);
    if (!loasHeader) return KeepStatus(-29);
  }
  SPL_AAC::LOASAudioSyncStreamHdr& frame = *loasHeader;
  // Damaged frames and frames before the first configuration are dropped.
  if (!frame.Parse(p, static_cast<int32_t>(length))) return;
  const SPL_AAC::AACLATMStreamMuxConfig& config = frame.streamMuxConfig;
  if (const char* field = UnsupportedLatmField(config)) {
    unsupportedLoasField = field;
    return KeepStatus(-27);
  }
  const ClockStep unit = LatmAccessUnitStep(config);
  int64_t start = kMissingTime;
  int64_t stop = kMissingTime;
  GetTimeRange(p, length, 0, start, stop);
  const uint32_t subFrames = frame.SubFrameCount();
  const uint8_t stream = config.streamID[0][0];
  for (uint32_t i = 0; i < subFrames; ++i) {
    const uint32_t size = frame.payloadLengthInfo[i].MuxSlotLengthBytes[stream];
    if (size == 0) continue;
    // Later subframes of one frame follow its first at the frame rate.
    const int64_t subStart = i == 0 ? start : AddTimes(start, ClockStep{i * unit.count, unit.rate}.Duration());
    KeepStatus(EmitWrittenFrame(PayloadBits(p, frame.payloadBitOffset[i]), size, subStart,
                                subFrames == 1 ? stop : kMissingTime, unit));
  }
}
