/*
 * Settles how AAC input is cut and steers the frame walk for both framings. The first push with
 * data decides an unknown mode; framed input is then queued and cut in Parse by the walk, which
 * calls back into the mode-dependent methods here, while a raw push becomes a sample at once. The
 * walk's callbacks return no status, so failures met in them wait in walkStatus until Parse
 * reports them.
 */
#include "parsers/aac/parser.h"

#include <algorithm>
#include <cstdio>

#include "spl/aac/adts_header.h"

int64_t AacAccessUnitDuration(uint32_t rate, bool shortFrames) {
  if (rate == 0) return 0;
  const int64_t samplesTimesSecond = int64_t{shortFrames ? 960 : 1024} * 10000000;
  // Rounds down: 1024 samples at 48000 Hz give 213333, a third of a unit short, so sums of this
  // value drift where AacAccessUnitStep stays exact.
  return samplesTimesSecond / rate;
}

ClockStep AacAccessUnitStep(uint32_t rate, bool shortFrames) { return ClockStep{shortFrames ? 960 : 1024, rate}; }

CMP4StreamParserAAC::CMP4StreamParserAAC(CParserCallBack* owner, uint32_t inputMode, uint32_t sampleRate)
    : CMP4StreamParserAudio(owner), inputMode(inputMode), sampleRate(sampleRate) {}

bool CMP4StreamParserAAC::IsFramed() const { return inputMode == kModeAdts || inputMode == kModeLoas; }

int32_t CMP4StreamParserAAC::PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop,
                                      uint32_t extra) {
  if (inputMode == kModeUnknown && data && size > 0) {
    // ADTS needs a valid header at the very first byte; a push too short for one makes the stream
    // raw from then on. LOAS is not detected here and has to be chosen at construction.
    inputMode = AdtsFrameAt(data, size).state == SPL::HeaderState::kValid ? kModeAdts : kModeRaw;
  }
  if (!IsFramed()) return PushRawAccessUnit(data, size, start, stop);
  return CMP4StreamParserAudio::PushData(data, size, start, stop, extra);
}

int32_t CMP4StreamParserAAC::Parse(bool final) {
  // Raw access units never wait in the input.
  if (IsFramed()) walk.Walk(input, Scanner(), *this, final);
  // Runs even after a failed frame; a failure of the walk then outranks this status.
  const int32_t status = CMP4StreamParserAudio::Parse(final);
  const int32_t walk = walkStatus;
  // Cleared so that a failure is reported by one Parse call only.
  walkStatus = 0;
  return walk < 0 ? walk : status;
}

void CMP4StreamParserAAC::KeepStatus(int32_t status) {
  if (status < 0 && walkStatus == 0) walkStatus = status;
}

SPL::BaseParserSimple& CMP4StreamParserAAC::Scanner() {
  if (inputMode == kModeLoas) return loasScanner;
  return adtsScanner;
}

FrameStart CMP4StreamParserAAC::FrameAt(const uint8_t* p, uint32_t size) {
  if (inputMode == kModeLoas) return LoasFrameAt(p, size);
  return AdtsFrameAt(p, size);
}

// SuccessorValid reads this many bytes at q, so the two must change together.
uint32_t CMP4StreamParserAAC::SuccessorBytes() const {
  if (inputMode == kModeLoas) return SPL_AAC::LOASAudioSyncStreamHdr::kSyncHeaderBytes;
  return SPL_AAC::AACHdr::kFixedHeaderBytes;
}

// A LOAS successor is judged by its own sync and length, an ADTS one by comparison with the
// current frame's header.
bool CMP4StreamParserAAC::SuccessorValid(const uint8_t* p, const uint8_t* q) {
  if (inputMode == kModeLoas) return LoasFrameLength(q) != 0;
  return AdtsSuccessorValid(p, q);
}

void CMP4StreamParserAAC::TakeFrame(const uint8_t* p, uint32_t length) {
  if (inputMode == kModeLoas) {
    EmitLoasFrame(p, length);
  } else {
    EmitAdtsFrame(p, length);
  }
}

void CMP4StreamParserAAC::TakeCutFrame(const uint8_t*, uint32_t size, uint32_t length) {
  // A decoder reads a cut frame only up to the missing bytes and fails there: such a sample
  // would break playback at the end, so the frame is left out, and the host is told.
  char line[96];
  // With 300 of 371 bytes there, 71 are reported missing; the unsigned difference relies on size
  // being below length.
  std::snprintf(line, sizeof line, "the last %s frame lacks %u of its %u bytes; dropped\n",
                inputMode == kModeLoas ? "LOAS" : "ADTS", length - size, length);
  owner->Warn(line);
}
